// Frames per second of the loop under the virtual clock against the real clock's frame budget
// at 30 frames per second, for a busy frame (components and tasks every frame) and an idle one
// (only tasks waiting on time). Medians of interleaved rounds; the real loop is measured in the
// same run as the reference.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "platform/services/console_log.h"

namespace {

using namespace tilehaven;
using WallClock = std::chrono::steady_clock;

class Ticker : public Component {
 public:
  long ticks = 0;

 protected:
  void Update() override { ++ticks; }
};

struct Owner : Component {};

FrameTask<> EveryFrame() {
  while (true) co_await NextFrame{};
}

FrameTask<> EveryFewSeconds() {
  while (true) co_await WaitSeconds{5};
}

// A hall-sized scene: 200 updating components and 50 tasks resumed every frame when busy, or
// 50 tasks waiting on time when idle.
void Populate(Engine& engine, bool busy) {
  for (int i = 0; i < 200 && busy; ++i) SceneObject::Create("ticker").AddComponent<Ticker>();
  auto& owner = SceneObject::Create("owner").AddComponent<Owner>();
  for (int i = 0; i < 50; ++i) engine.StartTask(owner, busy ? EveryFrame() : EveryFewSeconds());
}

struct Measure {
  double framesPerSecond = 0;
  double frameSecondsPerSecond = 0;  // seconds of frame time per second of wall time
};

Measure RunLoop(std::unique_ptr<Clock> clock, bool busy, std::uint64_t frames) {
  ResetProcessState();
  ConsoleLog::SetOutputEnabled(false);
  Engine engine(std::move(clock));
  Application::SetTargetFrameRate(30);
  Populate(engine, busy);
  auto start = WallClock::now();
  engine.Run(frames);
  double wall = std::chrono::duration<double>(WallClock::now() - start).count();
  Measure measure{static_cast<double>(frames) / wall, Time::time() / wall};
  engine.Shutdown();
  return measure;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  constexpr int kRounds = 5;
  for (bool busy : {true, false}) {
    std::vector<double> virtualFps, virtualSpeed, realFps, realSpeed;
    for (int round = 0; round < kRounds; ++round) {
      Measure real = RunLoop(std::make_unique<RealClock>(), busy, 15);
      Measure virtualRun = RunLoop(std::make_unique<VirtualClock>(), busy, 20000);
      realFps.push_back(real.framesPerSecond);
      realSpeed.push_back(real.frameSecondsPerSecond);
      virtualFps.push_back(virtualRun.framesPerSecond);
      virtualSpeed.push_back(virtualRun.frameSecondsPerSecond);
    }
    std::printf(
        "%s frame: real clock %.1f frames/s (%.2f s of frame time per wall second), "
        "virtual clock %.0f frames/s (%.0f s per wall second); ratio %.0fx in frames, %.0fx in time\n",
        busy ? "busy" : "idle", Median(realFps), Median(realSpeed), Median(virtualFps), Median(virtualSpeed),
        Median(virtualFps) / Median(realFps), Median(virtualSpeed) / Median(realSpeed));
  }
  return 0;
}
