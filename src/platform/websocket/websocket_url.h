// WebSocket addresses (ws:// and wss://): checking them and taking them apart for a connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tilehaven {

struct WebSocketUrl {
  bool secure = false;         // wss
  std::string host;            // lower case; an IPv6 address without its brackets
  std::uint16_t port = 0;      // the default (80, 443) when the address names none
  std::string target;          // path and query as written, "/" when the path is empty
  bool hostIsAddress = false;  // an IPv4 or IPv6 literal: no name resolution, no SNI

  // The Host header: the host (bracketed when IPv6) and the port unless it is the default.
  std::string HostHeader() const;
};

// An absolute ws or wss address with a host. Anything else (no scheme, another scheme, no host,
// user info, a bad port, a fragment, spaces or control characters) is std::invalid_argument
// naming the address and what is wrong with it.
WebSocketUrl ParseWebSocketUrl(std::string_view url);

}  // namespace tilehaven
