// The run's frame clock and the local time that follows a virtual one.
#include "run_clock.h"

#include <cmath>
#include <ctime>

#include "diagnostics/LogUtil.h"
#include "net/WebSocketManager.h"
#include "platform/util/local_time.h"

namespace tilehaven::cli {

// Chooses the frame clock and lets local time follow it, as the wall time at the start plus the
// clock's progress since.
std::optional<ClockKind> ParseClockKind(const std::string& name) {
  if (name == "real") return ClockKind::Real;
  if (name == "virtual") return ClockKind::Virtual;
  return std::nullopt;
}

std::unique_ptr<Clock> MakeClock(ClockKind kind) {
  if (kind == ClockKind::Virtual) return std::make_unique<VirtualClock>();
  return std::make_unique<RealClock>();
}

LocalTimeFromClock::LocalTimeFromClock(const Clock& clock) {
  std::time_t start = std::time(nullptr);
  // Subtracting this makes progress start at zero: with an origin of 5.0, a reading of 7.9 is 2.9
  // seconds, logged as start plus 2.
  double origin = clock.Now();
  OrvoGameLuaFramework::LogUtil::SetLocalClock(
      [&clock, start, origin] { return LocalAt(start + static_cast<std::time_t>(std::floor(clock.Now() - origin))); });
  double startSeconds = static_cast<double>(SecondsSinceYearOne(LocalAt(start)));
  OrvoGameLuaFramework::WebSocketManager::SetLocalClock([&clock, startSeconds, origin] { return startSeconds + (clock.Now() - origin); });
}

LocalTimeFromClock::~LocalTimeFromClock() {
  // Both functions hold a reference to the clock, so they are replaced here and the clock must
  // outlive this object.
  OrvoGameLuaFramework::LogUtil::SetLocalClock({});
  OrvoGameLuaFramework::WebSocketManager::SetLocalClock({});
}

}  // namespace tilehaven::cli
