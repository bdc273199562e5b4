// The stream-independent part of a client socket: states, the write queue, events.
#include "platform/websocket/websocket_session.h"

#include <stdexcept>
#include <utility>

namespace tilehaven::websocket_detail {

// Runs a client socket's states and write queue, leaving the actual input and output to the
// stream's virtual steps. Calls from the client move the state and start a step; the stream
// answers through Opened, Received, Wrote, FailConnect or End, which queue events on the pump for
// Deliver to hand out later. At most one write is in flight, and its message stays at the front of
// the outbox until Wrote removes it.
Session::Session(std::string url, WebSocketUrl parts, WebSocketSettings settings)
    : parts_(std::move(parts)), settings_(std::move(settings)), url_(std::move(url)) {}

// The pump's live list holds raw pointers, so a session must leave it before its memory goes.
Session::~Session() { Pump::Instance().Ended(*this); }

void Session::Open() {
  if (state_ != WebSocketState::Idle) throw std::logic_error("WebSocket " + url_ + ": Open was called already");
  Pump& pump = Pump::Instance();
  // Comes before the state change: if it throws, the session is still Idle and Open can be called
  // again.
  pump.EnsurePolled();
  state_ = WebSocketState::Connecting;
  pump.Started(*this);
  Connect();
}

void Session::Send(Bytes message) {
  if (state_ != WebSocketState::Open) {
    throw std::runtime_error("WebSocket " + url_ + " is not open (" + WebSocketStateName(state_) + ")");
  }
  outbox_.push_back(std::move(message));
  CorkWhileQueued();
  // The write in flight will pick this message up when Wrote runs.
  if (writing_) return;
  writing_ = true;
  WriteFront();
}

void Session::CorkWhileQueued() {
  // Messages queued behind each other leave in full segments; the last one goes out at once.
  bool queued = outbox_.size() > 1;
  // Cork is called only on a change. Two quick sends cork at the second; when the first is written
  // one remains, and the cork comes off before that last write.
  if (queued == corked_) return;
  corked_ = queued;
  Cork(queued);
}

void Session::Close() {
  switch (state_) {
    // No event follows, and a later Open throws because the state is no longer Idle.
    case WebSocketState::Idle: state_ = WebSocketState::Closed; return;
    case WebSocketState::Connecting:
      // The step in progress sees the cancellation and reports the close.
      stopped_ = true;
      Shut();
      return;
    case WebSocketState::Open:
      state_ = WebSocketState::Closing;
      if (writing_) {
        // Send already throws in Closing, so the queue can only shrink, and Wrote sends the close
        // frame once it is empty.
        closeAfterWrites_ = true;
      } else {
        SendClose();
      }
      return;
    case WebSocketState::Closing:
    case WebSocketState::Closed: return;
  }
}

void Session::Abort() {
  aborted_ = true;
  // Set before Shut, so a cancelled step that reports FailConnect or End finds the session closed
  // and returns.
  state_ = WebSocketState::Closed;
  DropQueued();
  Shut();
  Pump::Instance().Ended(*this);
}

void Session::Deliver(Event& event) {
  switch (event.kind) {
    case EventKind::Open:
      // The handler is copied first, so it may call SetHandlers without destroying the function
      // that is running.
      if (auto handler = handlers_.onOpen) handler();
      return;
    case EventKind::Binary:
      if (auto handler = handlers_.onBinary) handler(std::move(event.message));
      return;
    case EventKind::Closed:
      if (auto handler = handlers_.onClosed) handler(event.code, event.text);
      return;
    case EventKind::Error:
      if (auto handler = handlers_.onError) handler(event.text);
      return;
  }
}

void Session::Opened(std::string extensions) {
  state_ = WebSocketState::Open;
  extensions_ = std::move(extensions);
  Emit({nullptr, EventKind::Open, {}, 0, {}});
}

void Session::Received(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The bytes are copied because the event is delivered later, when the stream's buffer may hold
  // other data.
  Emit({nullptr, EventKind::Binary, Bytes(bytes, bytes + size), 0, {}});
}

void Session::Wrote() {
  writing_ = false;
  if (state_ == WebSocketState::Closed) return;
  outbox_.pop_front();
  CorkWhileQueued();
  if (!outbox_.empty()) {
    writing_ = true;
    return WriteFront();
  }
  if (closeAfterWrites_) {
    closeAfterWrites_ = false;
    SendClose();
  }
}

void Session::FailConnect(const std::string& error) {
  if (state_ == WebSocketState::Closed) return;
  state_ = WebSocketState::Closed;
  Emit({nullptr, EventKind::Error, {}, 0, error});
  Finished();
}

void Session::End(std::uint16_t code, std::string reason) {
  // Whichever ending comes first wins; this check and the one in FailConnect keep a second from
  // being reported.
  if (state_ == WebSocketState::Closed) return;
  state_ = WebSocketState::Closed;
  Emit({nullptr, EventKind::Closed, {}, code, std::move(reason)});
  Finished();
}

void Session::Emit(Event event) {
  if (aborted_) return;
  // The queued event now shares ownership, keeping the session alive until delivery.
  event.session = shared_from_this();
  Pump::Instance().Queue(std::move(event));
}

void Session::DropQueued() {
  // A write in flight still reads its message: that one stays until the write has finished.
  if (writing_) {
    // With three messages queued and the first in flight, only the first remains. Erasing through
    // the end of a deque leaves references to the front valid.
    outbox_.erase(outbox_.begin() + 1, outbox_.end());
  } else {
    outbox_.clear();
  }
}

void Session::Finished() {
  DropQueued();
  Shut();
  Pump::Instance().Ended(*this);
}

}  // namespace tilehaven::websocket_detail
