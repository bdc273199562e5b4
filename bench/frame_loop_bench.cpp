// Per-frame cost of the loop with many live components and waiting FrameTasks, and the idle
// CPU of the real-time loop at 30 frames per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "platform/services/console_log.h"

namespace {

using namespace tilehaven;

// Measures what a frame costs while 10,000 components or tasks are alive, and how much processor
// time the real-time loop uses at 30 frames per second. The first two benchmarks fill a fresh
// engine, run one frame untimed so that first-frame work is over, and then time one frame per
// iteration.
class Ticker : public Component {
 public:
  long ticks = 0;

 protected:
  void Update() override { ++ticks; }
};

// An empty component, there because StartTask wants an owner for the tasks.
struct Owner : Component {};

class AlwaysWaiting : public WaitObject {
 public:
  bool keepWaiting() const override { return true; }
};

constexpr int kCount = 10000;

void BM_FrameWithLiveComponents(benchmark::State& state) {
  ResetProcessState();
  Engine engine;
  for (int i = 0; i < kCount; ++i) SceneObject::Create("ticker").AddComponent<Ticker>();
  engine.RunFrame();
  for (auto _ : state) engine.RunFrame();
  // An inverted rate is the time per item: 100 frames of 10,000 components in 0.01 s are 1e8 per
  // second, which inverts to 1e-8 s, or 10 ns.
  state.counters["ns_per_component_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithLiveComponents)->Unit(benchmark::kMicrosecond);

FrameTask<> EveryFrame() {
  while (true) co_await NextFrame{};
}

// Takes the pointer by value, so the suspended coroutine itself keeps the object alive.
FrameTask<> Waits(std::shared_ptr<AlwaysWaiting> object) { co_await object; }

void BM_FrameWithWaitingTasks(benchmark::State& state) {
  ResetProcessState();
  Engine engine;
  auto& owner = SceneObject::Create("owner").AddComponent<Owner>();
  auto waiting = std::make_shared<AlwaysWaiting>();
  for (int i = 0; i < kCount; ++i) {
    // Argument 0 starts tasks that are resumed each frame; argument 1 starts tasks that all wait
    // on the one shared object and never go on.
    engine.StartTask(owner, state.range(0) == 0 ? EveryFrame() : Waits(waiting));
  }
  engine.RunFrame();
  for (auto _ : state) engine.RunFrame();
  state.SetLabel(state.range(0) == 0 ? "resumed every frame" : "waiting on a wait object");
  state.counters["ns_per_task_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithWaitingTasks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// User and system time of the whole process, all threads together; time spent asleep does not
// count.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_IdleRealTimeLoopAt30Fps(benchmark::State& state) {
  ResetProcessState();
  ConsoleLog::SetOutputEnabled(false);
  for (auto _ : state) {
    Engine engine(std::make_unique<RealClock>());
    Application::SetTargetFrameRate(30);
    double cpuBefore = CpuSeconds();
    auto wallBefore = std::chrono::steady_clock::now();
    engine.Run(90);  // three seconds
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // For example, 0.03 s of processor time over 3 s of wall time is 1 percent.
    state.counters["idle_cpu_percent_of_one_core"] = 100.0 * (CpuSeconds() - cpuBefore) / wall;
    state.counters["frames_per_second"] = 90.0 / wall;
  }
}
BENCHMARK(BM_IdleRealTimeLoopAt30Fps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
