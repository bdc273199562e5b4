#include "platform/engine.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/engine_impl.h"
#include "platform/io_pump.h"
#include "platform/physics/physics_world_2d.h"
#include "platform/physics/physics_world_3d.h"
#include "platform/scene_manager.h"
#include "platform/scene_object.h"
#include "platform/services/application.h"

namespace tilehaven {
namespace {

Engine* current = nullptr;

// Several busy pumps share the wait in slices so that none of them starves.
constexpr std::chrono::milliseconds kSharedWaitSlice{2};

}  // namespace

Engine::Impl::Impl() = default;
Engine::Impl::~Impl() = default;

Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<ManualClock>()), impl_(std::make_unique<Impl>()) {
  if (current != nullptr) throw std::logic_error("an Engine already exists; only one may live at a time");
  current = this;
  manualClock_ = dynamic_cast<ManualClock*>(clock_.get());
  virtualClock_ = dynamic_cast<VirtualClock*>(clock_.get());
  scenes_ = std::make_unique<SceneManager>();
  impl_->lastFrameClock = clock_->Now();
}

Engine::~Engine() {
  Shutdown();
  current = nullptr;
}

Engine& Engine::Current() {
  if (current == nullptr) throw std::logic_error("no Engine exists: create one before using scene objects or FrameTasks");
  return *current;
}

bool Engine::exists() { return current != nullptr; }

void Engine::RunFrame() {
  if (impl_->shutDown) throw std::logic_error("RunFrame after Shutdown");
  if (!measureFrameCpu_) return RunFramePasses();
  double start = ThreadCpuSeconds();
  RunFramePasses();
  time_.frameCpuTime += ThreadCpuSeconds() - start;
}

void Engine::RunFramePasses() {
  double frameLength = 1.0 / Application::effectiveFrameRate();
  if (manualClock_ != nullptr) manualClock_->Advance(frameLength);
  if (virtualClock_ != nullptr) virtualClock_->Advance(VirtualStep(frameLength));

  double now = clock_->Now();
  double delta = impl_->firstFrame ? frameLength : now - impl_->lastFrameClock;
  impl_->firstFrame = false;
  impl_->lastFrameClock = now;
  time_.deltaTime = std::clamp(delta, 0.0, kMaximumDeltaTime);
  time_.time += time_.deltaTime;
  time_.realtimeSinceStartup = now;
  ++time_.frameCount;

  // A pump may add or remove pumps while it polls; the scratch copy is kept to save allocating.
  std::vector<IoPump*>& pumps = impl_->pumpScratch;
  pumps.assign(impl_->pumps.begin(), impl_->pumps.end());
  for (IoPump* pump : pumps) pump->Poll();
  impl_->lastWaitedPump = nullptr;
  // Start comes before a component's first FixedUpdate and before its first Update.
  RunStartPass();
  RunFixedSteps();
  RunStartPass();
  RunFrameCallbacks(FrameCallback::Update);
  RunTaskPass();
  scenes_->RunPendingLoads();
  RunFrameCallbacks(FrameCallback::LateUpdate);
  // Every hook of the frame's start runs, even one a hook removes on the way.
  std::vector<std::shared_ptr<FrameHook>>& hooks = impl_->hookScratch;
  hooks.clear();
  for (const auto& entry : impl_->presentationHooks) hooks.push_back(entry.second);
  for (const std::shared_ptr<FrameHook>& hook : hooks) {
    try {
      (*hook)();
    } catch (...) {
      ReportException("  at presentation");
    }
  }
  hooks.clear();
  RunEndOfFramePass();
  RunDeferredDestroys();
  Compact();
}

void Engine::RunFixedSteps() {
  while (time_.fixedTime + kFixedDeltaTime <= time_.time + 1e-9) {
    time_.fixedTime += kFixedDeltaTime;
    ++time_.fixedStepCount;
    time_.inFixedStep = true;
    RunFrameCallbacks(FrameCallback::FixedUpdate);
    // The simulation and its trigger and collision events come after FixedUpdate, before the
    // tasks waiting for the fixed step.
    if (impl_->physics2D) impl_->physics2D->Step(static_cast<float>(kFixedDeltaTime));
    if (impl_->physics3D) impl_->physics3D->Step(static_cast<float>(kFixedDeltaTime));
    // Looks without taking a reference; a resumed step may grow the list, so copy before resuming.
    std::size_t count = impl_->tasks.size();
    for (std::size_t i = 0; i < count; ++i) {
      const TaskState& task = *impl_->tasks[i];
      if (task.finished || task.wait.kind != WaitKind::FixedStep) continue;
      if (task.wait.registeredFixedStep < time_.fixedStepCount) ResumeTask(std::shared_ptr<TaskState>(impl_->tasks[i]));
    }
    time_.inFixedStep = false;
  }
}

void Engine::RunFrameCallbacks(FrameCallback callback) {
  FrameCallbackList& list = impl_->frameCallbacks[static_cast<std::size_t>(callback)];
  for (std::size_t i = 0, n = list.members.size(); i < n; ++i) {
    Component* c = list.members[i];
    if (c == nullptr || !c->isActiveAndEnabled()) continue;
    ComponentLifecycle::Call(callback, *c);
    // A class without its own version of the callback is not called for it again.
    if (c->inheritsCallback(callback) && list.members[i] == c) list.Drop(i);
  }
}

void Engine::RunStartPass() {
  if (impl_->startQueue.empty()) return;
  std::vector<std::weak_ptr<Component>> queue = std::exchange(impl_->startQueue, {});
  for (auto& weak : queue) {
    if (std::shared_ptr<Component> c = weak.lock()) ComponentLifecycle::Start(*c);
  }
}

void Engine::RunEndOfFramePass() {
  ++impl_->endPassCount;
  std::size_t count = impl_->tasks.size();
  for (std::size_t i = 0; i < count; ++i) {
    const TaskState& task = *impl_->tasks[i];
    if (task.finished || task.wait.kind != WaitKind::EndOfFrame) continue;
    if (task.wait.registeredEndPass < impl_->endPassCount) ResumeTask(std::shared_ptr<TaskState>(impl_->tasks[i]));
  }
}

void Engine::RunDeferredDestroys() {
  if (impl_->pendingComponentDestroys.empty() && impl_->pendingObjectDestroys.empty()) return;
  auto components = std::exchange(impl_->pendingComponentDestroys, {});
  for (auto& weak : components) {
    if (auto c = weak.lock()) ComponentLifecycle::DestroyComponentNow(*c);
  }
  auto objects = std::exchange(impl_->pendingObjectDestroys, {});
  for (auto& weak : objects) {
    if (auto object = weak.lock()) ComponentLifecycle::DestroyObjectNow(*object);
  }
}

void Engine::Compact() {
  impl_->graveyardComponents.clear();
  impl_->graveyardObjects.clear();
  for (std::size_t callback = 0; callback < kFrameCallbackCount; ++callback) {
    FrameCallbackList& list = impl_->frameCallbacks[callback];
    if (list.holes == 0 || list.holes * 4 < list.members.size()) continue;
    std::erase(list.members, nullptr);
    for (std::size_t i = 0; i < list.members.size(); ++i) list.members[i]->frameSlots_[callback] = i;
    list.holes = 0;
  }
  std::erase_if(impl_->tasks, [](const std::shared_ptr<TaskState>& task) { return task->finished; });
}

int Engine::Run(std::uint64_t maxFrames) {
  double due = clock_->Now();
  for (std::uint64_t frames = 0; maxFrames == 0 || frames < maxFrames; ++frames) {
    RunFrame();
    if (auto code = Application::quitRequested()) return *code;
    PaceNextFrame(due);
  }
  return Application::quitRequested().value_or(0);
}

bool Engine::RunUntil(const std::function<bool()>& done, std::uint64_t maxFrames) {
  double due = clock_->Now();
  for (std::uint64_t frames = 0; frames < maxFrames; ++frames) {
    if (done()) return true;
    RunFrame();
    PaceNextFrame(due);
  }
  return done();
}

void Engine::PaceNextFrame(double& due) {
  double frameLength = 1.0 / Application::effectiveFrameRate();
  if (virtualClock_ != nullptr) {
    WaitForPendingIo(frameLength);
    return;
  }
  due += frameLength;
  WaitForNextFrame(due);
  // A slow frame moves the schedule instead of causing a burst of catch-up frames, and the
  // frame after it is not delayed by a whole frame either.
  if (due < clock_->Now()) due = clock_->Now();
}

void Engine::WaitForNextFrame(double due) {
  if (!clock_->isRealTime()) return;
  while (true) {
    double remaining = due - clock_->Now();
    if (remaining <= 0) return;
    auto timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(remaining));
    if (!ServiceBusyPumps(timeout)) std::this_thread::sleep_for(timeout);
  }
}

void Engine::WaitForPendingIo(double seconds) {
  // Real time, whatever the frame clock says: the other side of the I/O lives in it. The wait
  // ends early once nothing is pending any more or something has arrived, so the next frame
  // sees it at once; there is nothing to wait for while received work is still queued.
  if (std::exchange(impl_->skipIoWait, false)) return;
  using std::chrono::steady_clock;
  steady_clock::time_point deadline =
      steady_clock::now() + std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(seconds));
  for (steady_clock::time_point now = steady_clock::now(); now < deadline && !AnyPumpHasArrivals(); now = steady_clock::now()) {
    if (!ServiceBusyPumps(deadline - now)) return;
  }
}

bool Engine::AnyPumpHasArrivals() const {
  return std::any_of(impl_->pumps.begin(), impl_->pumps.end(), [](const IoPump* pump) { return pump->hasArrivals(); });
}

void Engine::SkipNextIoWait() {
  if (virtualClock_ != nullptr) impl_->skipIoWait = true;
}

bool Engine::ServiceBusyPumps(std::chrono::nanoseconds timeout) {
  std::vector<IoPump*>& busy = impl_->busyScratch;
  busy.clear();
  for (IoPump* pump : impl_->pumps) {
    if (pump->busy()) busy.push_back(pump);
  }
  if (busy.empty()) return false;
  if (busy.size() == 1) {
    busy.front()->WaitFor(timeout);
  } else {
    for (IoPump* pump : busy) pump->WaitFor(std::min<std::chrono::nanoseconds>(timeout, kSharedWaitSlice));
  }
  impl_->lastWaitedPump = busy.back();
  return true;
}

double Engine::VirtualStep(double frameLength) const {
  if (impl_->firstFrame) return frameLength;
  for (IoPump* pump : impl_->pumps) {
    if (pump->busy()) return frameLength;
  }
  // Only a task waiting on time may be skipped towards; any other wait is checked every frame.
  double earliest = 0;
  bool any = false;
  for (const auto& task : impl_->tasks) {
    if (task->finished) continue;
    if (task->wait.kind == WaitKind::Task) continue;  // its child is judged on its own
    if (task->wait.kind != WaitKind::Seconds) return frameLength;
    earliest = any ? std::min(earliest, task->wait.resumeAt) : task->wait.resumeAt;
    any = true;
  }
  if (!any) return frameLength;
  return std::max(frameLength, std::min(earliest - time_.time, kMaximumDeltaTime));
}

void Engine::Shutdown() {
  if (impl_->shutDown) return;
  for (SceneObject* object : objects()) {
    for (std::size_t i = 0; i < object->components().size(); ++i) {
      std::shared_ptr<Component> c = object->components()[i];
      if (c->awoken_ && !c->destroyed_) ComponentLifecycle::ApplicationQuit(*c);
    }
  }
  // OnDestroy may create objects (a helper recreating itself); a few rounds clear those too.
  for (int round = 0; round < 8 && !impl_->objects.empty(); ++round) {
    for (SceneObject* object : objects()) {
      if (object->transform().parent() == nullptr) DestroyImmediate(*object);
    }
    Compact();
  }
  for (auto& task : std::vector<std::shared_ptr<TaskState>>(impl_->tasks)) FinishTask(*task, true);
  impl_->shutDown = true;
  Compact();
  impl_->tasks.clear();
  auto calls = std::exchange(impl_->taskFailureCalls, {});
  for (auto& call : calls) call();
}

void Engine::SetApplicationPaused(bool paused) {
  if (paused == impl_->paused) return;
  impl_->paused = paused;
  for (SceneObject* object : objects()) {
    std::vector<std::shared_ptr<Component>> components = object->components();
    for (const auto& c : components) {
      if (!c->awoken_ || c->destroyed()) continue;
      ComponentLifecycle::ApplicationPause(*c, paused);
      ComponentLifecycle::ApplicationFocus(*c, !paused);
    }
  }
}

void Engine::AddIoPump(IoPump& pump) { impl_->pumps.push_back(&pump); }
void Engine::RemoveIoPump(IoPump& pump) { std::erase(impl_->pumps, &pump); }

std::uint64_t Engine::AddPresentationHook(FrameHook hook) {
  impl_->presentationHooks.emplace_back(impl_->nextHookId, std::make_shared<FrameHook>(std::move(hook)));
  return impl_->nextHookId++;
}

void Engine::RemovePresentationHook(std::uint64_t id) {
  std::erase_if(impl_->presentationHooks, [id](const auto& entry) { return entry.first == id; });
}

std::vector<SceneObject*> Engine::objects() const {
  std::vector<SceneObject*> result;
  result.reserve(impl_->objects.size());
  for (const auto& object : impl_->objects) {
    if (!object->gone()) result.push_back(object.get());
  }
  return result;
}

SceneObject* Engine::FindObject(std::string_view name) const {
  for (const auto& object : impl_->objects) {
    if (!object->destroyed() && object->name() == name && object->activeInHierarchy()) return object.get();
  }
  return nullptr;
}

}  // namespace tilehaven
