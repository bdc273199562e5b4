// The frame clock of `tilehaven run`: real time for people, virtual time for headless runs.
//
// Under the virtual clock the dates the file log and the game connections read follow it too:
// the wall-clock moment the run started plus the virtual seconds since, so that the same inputs
// give the same log apart from that start.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace tilehaven::cli {

enum class ClockKind { Real, Virtual };

// "real" or "virtual".
std::optional<ClockKind> ParseClockKind(const std::string& name);

std::unique_ptr<Clock> MakeClock(ClockKind kind);

// While alive, the file log and the WebSocket manager take their local time from `clock`.
class LocalTimeFromClock {
 public:
  explicit LocalTimeFromClock(const Clock& clock);
  ~LocalTimeFromClock();
  LocalTimeFromClock(const LocalTimeFromClock&) = delete;
  LocalTimeFromClock& operator=(const LocalTimeFromClock&) = delete;
};

}  // namespace tilehaven::cli
