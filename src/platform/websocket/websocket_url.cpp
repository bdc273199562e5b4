// Parsing of ws and wss addresses, strict enough that a connection never starts on a guess.
#include "platform/websocket/websocket_url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tilehaven {
namespace {

// Takes a ws or wss address apart in one pass and throws at the first thing wrong with it. The
// whole string is checked for forbidden characters, scheme and fragment before the authority is
// cut out and split into host and port; what follows becomes the request target. The scheme's
// default port is stored before the authority is read, so a written port simply overwrites it.
// HostHeader puts the parts together again.
[[noreturn]] void Refuse(std::string_view url, const std::string& why) {
  throw std::invalid_argument("\"" + std::string(url) + "\" is not a WebSocket address: " + why);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsAddress(const std::string& host, int family) {
  unsigned char buffer[16];
  return inet_pton(family, host.c_str(), buffer) == 1;
}

std::uint16_t ParsePort(std::string_view url, std::string_view text) {
  // Five digits at most keep std::stoi from overflowing: "99999" gets past here and is refused by
  // the range check, while "100000" already stops here.
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    Refuse(url, "the port \"" + std::string(text) + "\" is not a number from 1 to 65535");
  }
  int port = std::stoi(std::string(text));
  if (port < 1 || port > 65535) Refuse(url, "the port " + std::string(text) + " is not from 1 to 65535");
  return static_cast<std::uint16_t>(port);
}

// Splits "host", "host:port", "[v6]" or "[v6]:port".
void ParseAuthority(std::string_view url, std::string_view authority, WebSocketUrl& parsed) {
  if (authority.find('@') != std::string_view::npos) Refuse(url, "user info is not supported");
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) Refuse(url, "the IPv6 address has no closing bracket");
    parsed.host = Lower(authority.substr(1, close - 1));
    if (!IsAddress(parsed.host, AF_INET6)) Refuse(url, "\"" + parsed.host + "\" is not an IPv6 address");
    parsed.hostIsAddress = true;
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') Refuse(url, "unexpected text after the IPv6 address");
    if (!rest.empty()) port = rest.substr(1);
    if (!rest.empty() && port.empty()) Refuse(url, "the port is empty");
  } else {
    // Without a colon, rfind gives npos and substr takes the whole text as host. Splitting at the
    // last colon leaves any earlier one in the host, where it is refused below: "::1" becomes host
    // ":" and port "1".
    std::size_t colon = authority.rfind(':');
    parsed.host = Lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) Refuse(url, "the port is empty");
    }
    if (parsed.host.find(':') != std::string::npos) Refuse(url, "an IPv6 address must stand in brackets");
    parsed.hostIsAddress = IsAddress(parsed.host, AF_INET);
  }
  if (parsed.host.empty()) Refuse(url, "it names no host");
  // An empty port here means none was written, since a bare trailing colon was refused above; the
  // default then stays.
  if (!port.empty()) parsed.port = ParsePort(url, port);
}

}  // namespace

std::string WebSocketUrl::HostHeader() const {
  // Parsing lets a colon into the host only for IPv6, so a colon is enough to call for brackets.
  std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  bool defaultPort = port == (secure ? 443 : 80);
  return defaultPort ? name : name + ":" + std::to_string(port);
}

WebSocketUrl ParseWebSocketUrl(std::string_view url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) Refuse(url, "it contains a space or a control character");
  }
  std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) Refuse(url, "not an absolute address (no scheme)");
  std::string scheme = Lower(url.substr(0, schemeEnd));
  if (scheme != "ws" && scheme != "wss") Refuse(url, "the scheme must be ws or wss, not \"" + scheme + "\"");
  if (url.find('#') != std::string_view::npos) Refuse(url, "a fragment (#) is not allowed");

  WebSocketUrl parsed;
  parsed.secure = scheme == "wss";
  parsed.port = parsed.secure ? 443 : 80;
  std::string_view rest = url.substr(schemeEnd + 3);
  std::size_t authorityEnd = rest.find_first_of("/?");
  ParseAuthority(url, rest.substr(0, authorityEnd), parsed);
  std::string_view target = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  parsed.target = target.empty() || target.front() == '?' ? "/" + std::string(target) : std::string(target);
  return parsed;
}

}  // namespace tilehaven
