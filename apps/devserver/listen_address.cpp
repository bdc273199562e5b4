// Parsing and checking of the listen address.
#include "listen_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <stdexcept>

namespace tilehaven::devserver {
namespace {

// The option parser names the option; this names the value and what is wrong with it.
[[noreturn]] void Refuse(std::string_view text, std::string_view why) {
  throw std::invalid_argument("'" + std::string(text) + "': " + std::string(why));
}

// Accepts numeric addresses only: inet_pton looks up no names, so a host name yields false.
bool IsLoopback(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace

ListenAddress ParseListenAddress(std::string_view text) {
  // The last colon separates the port, as an IPv6 host has colons of its own: "[::1]:8080" splits
  // into "[::1]" and "8080".
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) Refuse(text, "expected HOST:PORT, for example 127.0.0.1:0");
  std::string host(text.substr(0, colon));
  std::string_view port_text = text.substr(colon + 1);
  // inet_pton does not accept brackets; BaseUrl puts them back.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";

  unsigned port = 0;
  auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // Comparing end with the end of the text refuses trailing characters, as in "80x". The range
  // test must precede the cast below, which would turn 65536 into 0.
  if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() || port > 65535) {
    Refuse(text, "the port must be a number from 0 to 65535");
  }
  if (!IsLoopback(host)) {
    Refuse(text, "'" + host + "' is not a loopback address; only 127.0.0.0/8 and ::1 are served");
  }
  return {host, static_cast<std::uint16_t>(port)};
}

std::string BaseUrl(const std::string& host, std::uint16_t port, const std::string& scheme) {
  bool v6 = host.find(':') != std::string::npos;
  return scheme + "://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace tilehaven::devserver
