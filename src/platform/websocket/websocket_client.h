// A WebSocket client for binary messages, serviced by the frame loop (no thread of its own).
//
// Open starts connecting and returns at once. Everything the socket does happens while the
// frame loop services I/O (each frame's I/O poll and, under the real clock, while the loop
// waits for the next frame), but the handlers are only ever called in a frame's I/O poll, on
// the frame thread, in the order the events happened: open, binary (one whole message,
// fragments joined, inflated), closed(code, reason) or error(text). A socket reports exactly
// one ending: error when it never opened (the address cannot be reached, TLS is refused, the
// upgrade is declined, the connect time-out passed), closed once it had opened (or when Close
// stopped it while connecting). Text messages are ignored.
//
// Closed codes: the peer's close code and reason (1005 when its close frame had none); 1006
// with a description when the connection was lost without a close frame, or Close stopped it
// while connecting; 1009 when an incoming message exceeded maxMessageSize; 1002 when the peer
// broke the protocol. In the last three cases the reason is our own description.
//
// The socket outlives this object: dropping the last WebSocketClient starts Close, and the
// handlers set before are still called until the socket has ended. Handlers must therefore
// not capture anything that dies with the owner of the client without a check.
//
// TLS (wss): the peer's certificate is verified against the system's store and the settings'
// CA file, the host name (or IP address) is checked, and SNI names the host.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/websocket/websocket_settings.h"

namespace tilehaven {

namespace websocket_detail {
class Session;
}

enum class WebSocketState { Idle, Connecting, Open, Closing, Closed };
const char* WebSocketStateName(WebSocketState state);

struct WebSocketHandlers {
  std::function<void()> onOpen;
  std::function<void(std::vector<std::uint8_t> message)> onBinary;
  std::function<void(std::uint16_t code, const std::string& reason)> onClosed;
  std::function<void(const std::string& error)> onError;
};

class WebSocketClient {
 public:
  // Checks the address (std::invalid_argument unless it is an absolute ws or wss address);
  // connects nothing yet.
  explicit WebSocketClient(std::string_view url, const WebSocketSettings& settings = WebSocketSettings::Defaults());
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  const std::string& url() const;
  // Replaces the handlers; they are read when an event is delivered.
  void SetHandlers(WebSocketHandlers handlers);

  // Starts connecting. Needs an Engine (its I/O poll delivers the events); a second Open is
  // std::logic_error.
  void Open();
  // Sends one binary message; messages go out in the order sent. Throws std::runtime_error,
  // naming the state, unless the socket is open.
  void Send(std::vector<std::uint8_t> message);
  // Starts the close handshake (1000) once the messages sent before have gone out; stops a
  // connection that is still being made. Does nothing once closing or closed.
  void Close();

  WebSocketState state() const;
  bool isOpen() const { return state() == WebSocketState::Open; }
  // The Sec-WebSocket-Extensions the server agreed to; empty before open or when none.
  std::string extensions() const;

 private:
  std::shared_ptr<websocket_detail::Session> session_;
};

// The events waiting for the next I/O poll, and a way for tests under the manual clock to let
// real sockets make progress without running frames.
struct WebSocketIo {
  static std::size_t pendingEvents();
  // Services the sockets until at least `count` events wait for delivery or `timeout` passed;
  // returns whether they do.
  static bool AwaitPendingEvents(std::size_t count, std::chrono::milliseconds timeout);
  // Sockets that have not ended yet (connecting, open or closing).
  static std::size_t liveSockets();
};

}  // namespace tilehaven
