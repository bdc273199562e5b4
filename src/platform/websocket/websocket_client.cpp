// WebSocketClient: the handle on a session; the session lives on while it has work.
#include "platform/websocket/websocket_client.h"

#include <utility>

#include "platform/websocket/websocket_pump.h"
#include "platform/websocket/websocket_session.h"

namespace tilehaven {

// Forwards a client's calls to its shared session, and the socket figures to the process-wide
// pump. The client keeps no socket state of its own: state, queue and handlers live in the
// session, which queued events also hold by shared pointer.
const char* WebSocketStateName(WebSocketState state) {
  switch (state) {
    case WebSocketState::Idle: return "Idle";
    case WebSocketState::Connecting: return "Connecting";
    case WebSocketState::Open: return "Open";
    case WebSocketState::Closing: return "Closing";
    case WebSocketState::Closed: return "Closed";
  }
  return "?";
}

// The address is copied into a string, so the caller's view need not outlive the constructor.
WebSocketClient::WebSocketClient(std::string_view url, const WebSocketSettings& settings)
    : session_(websocket_detail::MakeSession(std::string(url), settings)) {}

// Only starts the close. The session can outlast this object, so its handlers may still run
// afterwards.
WebSocketClient::~WebSocketClient() { session_->Close(); }

const std::string& WebSocketClient::url() const { return session_->url(); }
void WebSocketClient::SetHandlers(WebSocketHandlers handlers) { session_->SetHandlers(std::move(handlers)); }
void WebSocketClient::Open() { session_->Open(); }
void WebSocketClient::Send(std::vector<std::uint8_t> message) { session_->Send(std::move(message)); }
void WebSocketClient::Close() { session_->Close(); }
WebSocketState WebSocketClient::state() const { return session_->state(); }
// Returned as a copy, whereas url() returns a reference that lasts only as long as the session.
std::string WebSocketClient::extensions() const { return session_->extensions(); }

std::size_t WebSocketIo::pendingEvents() { return websocket_detail::Pump::Instance().pendingEvents(); }

bool WebSocketIo::AwaitPendingEvents(std::size_t count, std::chrono::milliseconds timeout) {
  return websocket_detail::Pump::Instance().AwaitPendingEvents(count, timeout);
}

std::size_t WebSocketIo::liveSockets() { return websocket_detail::Pump::Instance().liveSockets(); }

}  // namespace tilehaven
