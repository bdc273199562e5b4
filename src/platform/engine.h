// The engine host: owns the scene graph, runs the one frame loop and schedules FrameTasks.
//
// RunFrame runs the passes of one frame in the order docs/platform.md ("The frame") gives;
// Run repeats frames and, under a real clock, waits for the next one while servicing I/O.
// Under a manual clock each frame advances time by one frame's length and nothing sleeps, so
// tests are fast and deterministic. A virtual clock does the same for whole runs, with two
// differences: when every task waits on time and no I/O is pending, a frame moves time straight
// to the earliest task due (at most kMaximumDeltaTime, so a frame never sees a longer delta than
// a slow real frame could); and while I/O is pending, the loop waits for it up to one frame's
// length of real time between frames, so that a real server answers in real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/frame_task.h"

namespace tilehaven {

class Component;
enum class FrameCallback;
class IoPump;
class SceneObject;
class SceneManager;

struct FrameTime {
  double deltaTime = 0;  // seconds since the previous frame, at most maximumDeltaTime
  double time = 0;       // seconds since the loop started, sum of deltaTime
  double realtimeSinceStartup = 0;
  double fixedTime = 0;
  std::uint64_t frameCount = 0;
  std::uint64_t fixedStepCount = 0;
  bool inFixedStep = false;
  // CPU seconds spent inside RunFrame while measured (MeasureFrameCpu): the frames' own work,
  // the waits between them excepted.
  double frameCpuTime = 0;
};

class Engine {
 public:
  static constexpr double kFixedDeltaTime = 0.02;
  static constexpr double kMaximumDeltaTime = 1.0 / 3.0;

  explicit Engine(std::unique_ptr<Clock> clock = nullptr);  // default: a manual clock
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The one live engine; misuse (no engine) throws std::logic_error.
  static Engine& Current();
  static bool exists();

  Clock& clock() { return *clock_; }
  ManualClock* manualClock() { return manualClock_; }
  const FrameTime& time() const { return time_; }
  SceneManager& scenes() { return *scenes_; }

  // One frame. Under a manual clock time moves by 1 / effective frame rate first.
  void RunFrame();
  // Whether RunFrame adds its CPU time to time().frameCpuTime (off by default: the reading
  // costs two system calls a frame).
  void MeasureFrameCpu(bool on) { measureFrameCpu_ = on; }
  // Frames until Application::Quit or `maxFrames` (0: no bound); returns the quit code (0 if none).
  int Run(std::uint64_t maxFrames = 0);
  // Manual clock: run frames until `done` is true or `maxFrames` ran; returns whether it became true.
  bool RunUntil(const std::function<bool()>& done, std::uint64_t maxFrames = 100000);
  // Calls OnApplicationQuit everywhere, then destroys every object and task. Idempotent.
  void Shutdown();

  // Pause and focus notifications, as when the app goes to the background and back.
  void SetApplicationPaused(bool paused);

  // FrameTasks. The first step runs inside the call.
  TaskHandle StartTask(Component& owner, FrameTask<> task);
  void StopTask(const TaskHandle& task);
  void StopTasksOf(const Component& owner);
  std::size_t runningTaskCount() const;

  void AddIoPump(IoPump& pump);
  void RemoveIoPump(IoPump& pump);
  // Something already received waits for the next frame (a queue handed over one item a
  // frame): under the virtual clock the loop does not wait for pending I/O after this frame.
  // The other clocks keep their pace.
  void SkipNextIoWait();
  // Called in the presentation pass of every frame (the UI presenters).
  using FrameHook = std::function<void()>;
  std::uint64_t AddPresentationHook(FrameHook hook);
  void RemovePresentationHook(std::uint64_t id);

  // Objects alive in the scene graph, in creation order (destroyed ones excluded).
  std::vector<SceneObject*> objects() const;
  // The first active object with this name, as engines' global find does.
  SceneObject* FindObject(std::string_view name) const;

  // For the platform's own translation units only.
  struct Impl;
  Impl& internals() { return *impl_; }

 private:
  friend class SceneObject;
  friend class Component;
  friend class ComponentLifecycle;
  friend void detail::SuspendOn(TaskState&, TaskWait);
  friend std::shared_ptr<TaskState> detail::StartChild(TaskState&, std::coroutine_handle<>, detail::PromiseBase&,
                                                       std::function<void(const std::string&)>);
  void RunFramePasses();
  void RunFixedSteps();
  void RunFrameCallbacks(FrameCallback callback);
  void RunStartPass();
  void RunTaskPass();
  bool RunTaskSweep();
  void RunEndOfFramePass();
  void RunDeferredDestroys();
  // Advances `due` by one frame and waits for it, servicing I/O.
  void PaceNextFrame(double& due);
  void WaitForNextFrame(double due);
  void WaitForPendingIo(double seconds);
  // Services the busy pumps for at most `timeout`; false (at once) when none is busy.
  bool ServiceBusyPumps(std::chrono::nanoseconds timeout);
  bool AnyPumpHasArrivals() const;
  // The time a frame moves a virtual clock: one frame, or up to the earliest due task when idle.
  double VirtualStep(double frameLength) const;
  bool ResumeTask(const std::shared_ptr<TaskState>& task);
  std::shared_ptr<TaskState> AddTask(Component& owner, std::coroutine_handle<> coroutine, detail::PromiseBase& promise,
                                     std::function<void(const std::string&)> onFailure);
  void FinishTask(TaskState& task, bool stopped);
  void Compact();
  std::unique_ptr<Clock> clock_;
  // The clock's kind, looked up once instead of every frame.
  ManualClock* manualClock_ = nullptr;
  VirtualClock* virtualClock_ = nullptr;
  bool measureFrameCpu_ = false;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<SceneManager> scenes_;
  FrameTime time_;
};

// Read-only time of the current engine, as scripts and components see it.
struct Time {
  static double deltaTime() { return Engine::Current().time().deltaTime; }
  static double time() { return Engine::Current().time().time; }
  static double realtimeSinceStartup() { return Engine::Current().time().realtimeSinceStartup; }
  static double fixedDeltaTime() { return Engine::kFixedDeltaTime; }
  static std::uint64_t frameCount() { return Engine::Current().time().frameCount; }
  static double frameCpuTime() { return Engine::Current().time().frameCpuTime; }
};

}  // namespace tilehaven
