// One client socket's state machine, apart from the stream it runs on. Internal.
//
// Steps, in the order they run: Open → Connect (lookup unless the host is an address, TCP,
// TLS for wss, HTTP upgrade; all under the connect deadline) → Opened (reads run from here on,
// writes go out one at a time in order) → the ending, reported once: FailConnect (error) before
// the socket opened, End (closed) after. Close while connecting stops the steps; Close while
// open sends the close frame once the writes queued before it are out. The session owns itself
// through its pending operations and queued events, so it outlives the WebSocketClient.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/websocket/websocket_client.h"
#include "platform/websocket/websocket_pump.h"
#include "platform/websocket/websocket_url.h"

namespace tilehaven::websocket_detail {

using Bytes = std::vector<std::uint8_t>;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(std::string url, WebSocketUrl parts, WebSocketSettings settings);
  virtual ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& url() const { return url_; }
  WebSocketState state() const { return state_; }
  const std::string& extensions() const { return extensions_; }
  void SetHandlers(WebSocketHandlers handlers) { handlers_ = std::move(handlers); }

  void Open();
  void Send(Bytes message);
  void Close();
  // The process reset: stops the socket at once; no event follows.
  void Abort();
  // Called by the pump in a frame's I/O poll.
  void Deliver(Event& event);

 protected:
  // The stream's part of each step.
  virtual void Connect() = 0;
  virtual void WriteFront() = 0;
  virtual void SendClose() = 0;
  virtual void Shut() = 0;         // cancels everything pending and closes the socket
  virtual void Cork(bool on) = 0;  // hold back partial segments (TCP_CORK); off sends them

  void Opened(std::string extensions);
  void Received(const void* data, std::size_t size);
  void Wrote();
  void FailConnect(const std::string& error);
  void End(std::uint16_t code, std::string reason);
  bool stopped() const { return stopped_; }  // Close came while connecting
  bool aborted() const { return aborted_; }

  const WebSocketUrl parts_;
  const WebSocketSettings settings_;
  std::deque<Bytes> outbox_;

 private:
  void Emit(Event event);
  void CorkWhileQueued();
  void DropQueued();
  void Finished();

  std::string url_;
  WebSocketState state_ = WebSocketState::Idle;
  WebSocketHandlers handlers_;
  std::string extensions_;
  bool writing_ = false;
  bool corked_ = false;
  bool closeAfterWrites_ = false;
  bool stopped_ = false;
  bool aborted_ = false;
};

// A session for the address: over TCP for ws, over TLS for wss.
std::shared_ptr<Session> MakeSession(std::string url, const WebSocketSettings& settings);

}  // namespace tilehaven::websocket_detail
