// Settings of WebSocket clients: limits, the time allowed to connect, an extra trusted CA.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tilehaven {

struct WebSocketSettings {
  // A larger incoming message closes the connection with 1009 instead of filling memory.
  std::size_t maxMessageSize = 16 * 1024 * 1024;
  // From Open to the end of the opening handshake (name lookup, TCP, TLS, HTTP upgrade); also
  // the most a close handshake may take.
  std::chrono::milliseconds connectTimeout{10000};
  // A PEM file of CA certificates trusted besides the system's store (tests, private
  // deployments). Empty: the system's store only. Verification itself cannot be switched off.
  std::string caFile;
  // Offer permessage-deflate in the opening handshake.
  bool offerDeflate = true;

  // What clients get when they are made without explicit settings; the process reset restores
  // the built-in values.
  static const WebSocketSettings& Defaults();
  static void SetDefaults(WebSocketSettings settings);
};

}  // namespace tilehaven
