// The loopback address the server listens on, from "--listen HOST:PORT".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tilehaven::devserver {

struct ListenAddress {
  std::string host = "127.0.0.1";  // numeric: an address of 127.0.0.0/8, or "::1"
  std::uint16_t port = 0;          // 0: the system picks a free port
};

// Accepts "127.x.y.z:PORT", "localhost:PORT" and "[::1]:PORT". Anything that is not a loopback
// address is refused (std::invalid_argument): this server is for tests and development only.
ListenAddress ParseListenAddress(std::string_view text);

// "http://127.0.0.1:8080", "http://[::1]:8080" (or another scheme).
std::string BaseUrl(const std::string& host, std::uint16_t port, const std::string& scheme = "http");

}  // namespace tilehaven::devserver
