// The WebSocket pump: servicing the Asio context and delivering events in the frame's poll.
#include "platform/websocket/websocket_pump.h"

#include <boost/asio/executor_work_guard.hpp>

#include <algorithm>
#include <utility>

#include "platform/engine.h"
#include "platform/engine_impl.h"
#include "platform/process_reset.h"
#include "platform/websocket/websocket_session.h"

namespace tilehaven::websocket_detail {
namespace {

const char* HandlerName(EventKind kind) {
  switch (kind) {
    case EventKind::Open: return "open";
    case EventKind::Binary: return "binary";
    case EventKind::Closed: return "closed";
    case EventKind::Error: return "error";
  }
  return "?";
}

}  // namespace

Pump& Pump::Instance() {
  // Never destroyed: a socket held somewhere at exit must still find its context.
  static Pump* pump = [] {
    auto* made = new Pump();
    RegisterProcessReset([made] { made->StopAll(); });
    return made;
  }();
  return *pump;
}

void Pump::EnsurePolled() {
  Engine& engine = Engine::Current();
  const std::vector<IoPump*>& pumps = engine.internals().pumps;
  if (std::find(pumps.begin(), pumps.end(), this) == pumps.end()) engine.AddIoPump(*this);
}

void Pump::Started(Session& session) { live_.push_back(&session); }

void Pump::Ended(Session& session) { std::erase(live_, &session); }

void Pump::Restart() {
  // Running out of work stops an Asio context; it must be restarted before it runs again.
  if (io_.stopped()) io_.restart();
}

void Pump::Poll() {
  // Right after this pump's own wait the sockets have nothing that wait did not take: it was
  // the frame's look at them, and what arrives from now on is the next wait's. Asking again
  // would cost a system call every frame.
  if (Engine::Current().internals().lastWaitedPump != this) {
    Restart();
    io_.poll();
  }
  if (events_.empty()) return;  // an empty deque still allocates: not every frame for nothing
  std::deque<Event> due = std::exchange(events_, {});
  for (Event& event : due) {
    try {
      event.session->Deliver(event);
    } catch (...) {
      ReportException(std::string("  at WebSocket ") + HandlerName(event.kind) + " handler (" + event.session->url() + ")");
    }
  }
}

void Pump::WaitFor(std::chrono::nanoseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t queued = events_.size();
  Restart();
  // The guard keeps the context from returning early for want of work: the wait lasts.
  auto guard = boost::asio::make_work_guard(io_);
  while (events_.size() == queued) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline || io_.run_one_for(deadline - now) == 0) return;
  }
}

bool Pump::AwaitPendingEvents(std::size_t count, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (events_.size() < count) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    Restart();
    auto guard = boost::asio::make_work_guard(io_);
    io_.run_one_for(deadline - now);
  }
  return true;
}

void Pump::StopAll() {
  for (Session* session : std::vector<Session*>(live_)) session->Abort();
  live_.clear();
  // Let the cancelled operations finish, so that no handler of a stopped socket is left.
  Restart();
  io_.poll();
  events_.clear();
  if (Engine::exists()) Engine::Current().RemoveIoPump(*this);
}

}  // namespace tilehaven::websocket_detail
