// The WebSocket pump: one Asio context for every client socket, driven by the frame loop.
//
// Poll (each frame's I/O poll) runs whatever Asio has ready (unless the loop's wait on this pump
// ended just before it), then delivers the events queued since the last poll, oldest first;
// WaitFor (while the loop waits for the next frame) lets the sockets move data and queues their
// events, but delivers nothing; it ends early once an event is queued. So handlers only ever run in a frame's I/O poll, as the web
// requests complete only there. Internal to the platform.
//
// Threads: none of ours. Connecting to an IP address needs no name lookup; a host name is
// looked up by Asio's resolver, which runs getaddrinfo on one helper thread of its own (started
// at the first lookup and kept), so that the frame never blocks on DNS.
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/io_pump.h"

namespace tilehaven::websocket_detail {

class Session;

enum class EventKind { Open, Binary, Closed, Error };

struct Event {
  std::shared_ptr<Session> session;
  EventKind kind = EventKind::Open;
  std::vector<std::uint8_t> message;  // Binary
  std::uint16_t code = 0;             // Closed
  std::string text;                   // Closed: the reason; Error: the error
};

class Pump final : public IoPump {
 public:
  // The process's pump, made on first use and kept for the life of the process (sockets must
  // never outlive their context); the process reset stops every socket instead.
  static Pump& Instance();

  boost::asio::io_context& context() { return io_; }
  // Makes sure the current engine polls this pump; misuse (no engine) throws std::logic_error.
  void EnsurePolled();
  void Queue(Event event) { events_.push_back(std::move(event)); }

  // Sockets between Open and their ending.
  void Started(Session& session);
  void Ended(Session& session);
  std::size_t liveSockets() const { return live_.size(); }

  void Poll() override;
  bool busy() const override { return !live_.empty(); }
  // Returns early once a socket has queued an event.
  void WaitFor(std::chrono::nanoseconds timeout) override;
  bool hasArrivals() const override { return !events_.empty(); }

  std::size_t pendingEvents() const { return events_.size(); }
  bool AwaitPendingEvents(std::size_t count, std::chrono::milliseconds timeout);

 private:
  Pump() = default;
  void Restart();
  void StopAll();

  boost::asio::io_context io_{1};
  std::deque<Event> events_;
  std::vector<Session*> live_;
};

}  // namespace tilehaven::websocket_detail
