// Idle work runs in the real loop's wait between frames, bounded by the next frame, only while
// ready, and never under the manual clock, whose loop does not wait.
#include "platform/idle_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/services/application.h"

namespace tilehaven {
namespace {

using Clock = std::chrono::steady_clock;

struct Steps {
  int count = 0;
  // How far each step's deadline lay beyond the frame due next, and the longest wait a step was
  // given (both in seconds).
  std::vector<double> pastDue;
  double longest = 0;

  // The median: one frame that overran on a loaded machine moves the engine's schedule away from
  // the one this test keeps.
  double typicalPastDue() {
    std::sort(pastDue.begin(), pastDue.end());
    return pastDue.empty() ? 0 : pastDue[pastDue.size() / 2];
  }
};

Steps RunFrames(bool realClock, bool ready) {
  const auto frameLength = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 30));
  ResetProcessState();
  Application::SetTargetFrameRate(30);
  Engine engine(realClock ? std::make_unique<RealClock>() : nullptr);
  Steps steps;
  Clock::time_point lastFrame = Clock::now();
  IdleWork idle([&] { return ready; },
                [&](IdleWork::Deadline deadline) {
                  ++steps.count;
                  double due = std::chrono::duration<double>(lastFrame + frameLength - deadline).count();
                  steps.pastDue.push_back(-due);
                  steps.longest = std::max(steps.longest, std::chrono::duration<double>(deadline - Clock::now()).count());
                });
  engine.RunUntil(
      [&] {
        lastFrame = Clock::now();
        return false;
      },
      6);
  ResetProcessState();
  return steps;
}

TEST(IdleWork, StepsInTheRealLoopsWaitBeforeTheNextFrameAndOnlyWhenReady) {
  Steps real = RunFrames(/*realClock=*/true, /*ready=*/true);
  EXPECT_GE(real.count, 5);
  EXPECT_LT(real.typicalPastDue(), 0) << "a step's deadline lies before the next frame is due";
  EXPECT_GT(real.longest, 0.010) << "most of a frame's wait goes to the work";

  EXPECT_EQ(RunFrames(/*realClock=*/true, /*ready=*/false).count, 0);
  EXPECT_EQ(RunFrames(/*realClock=*/false, /*ready=*/true).count, 0);
}

}  // namespace
}  // namespace tilehaven
