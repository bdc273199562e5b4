/*
 * Measures seconds since construction on a steady clock, which setting the system time does not
 * move, and separately the calling thread's CPU time.
 */
#include "platform/clock.h"

#include <time.h>

namespace tilehaven {

RealClock::RealClock() : origin_(std::chrono::steady_clock::now()) {}

double RealClock::Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count(); }

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace tilehaven
