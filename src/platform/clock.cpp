#include "platform/clock.h"

namespace tilehaven {

RealClock::RealClock() : origin_(std::chrono::steady_clock::now()) {}

double RealClock::Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count(); }

}  // namespace tilehaven
