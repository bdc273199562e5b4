// The FrameTask scheduler: starting, waiting, resuming, stopping and failure reporting.
#include "platform/frame_task.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/engine_impl.h"
#include "platform/scene_object.h"

namespace tilehaven {

namespace {

std::string ExceptionText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

constexpr const char* kStoppedMessage =
    "the operation was stopped before it finished: its FrameTask's owner was destroyed or the task was stopped";
}  // namespace

// ---- TaskHandle and the awaiters' helpers --------------------------------------------

bool TaskHandle::done() const { return detail::TaskEnded(state_); }

namespace detail {

bool TaskEnded(const std::weak_ptr<TaskState>& task) {
  std::shared_ptr<TaskState> state = task.lock();
  return state == nullptr || state->finished;
}

void SuspendOn(TaskState& state, TaskWait wait) {
  Engine& engine = Engine::Current();
  const FrameTime& time = engine.time();
  wait.registeredFrame = time.frameCount;
  wait.registeredFixedStep = time.fixedStepCount;
  wait.registeredEndPass = engine.internals().endPassCount;
  if (wait.kind == WaitKind::Seconds) wait.resumeAt += time.time;
  state.wait = std::move(wait);
}

std::shared_ptr<TaskState> StartChild(TaskState& parent, std::coroutine_handle<> coroutine, PromiseBase& promise,
                                      std::function<void(const std::string&)> onFailure) {
  if (parent.owner == nullptr) {
    coroutine.destroy();
    throw std::logic_error("a FrameTask without owner cannot start another");
  }
  Engine& engine = Engine::Current();
  std::shared_ptr<TaskState> child = engine.AddTask(*parent.owner, coroutine, promise, std::move(onFailure));
  // Linked before its first step, so that a failure in that step already goes to the parent.
  child->parent = parent.weak_from_this();
  engine.ResumeTask(child);
  return child;
}

void RethrowChildFailure(const TaskState& child) {
  if (child.exception) std::rethrow_exception(child.exception);
  if (child.stopped) throw std::logic_error("the awaited FrameTask was stopped before it finished");
}

[[noreturn]] void DroppedUnstarted() {
  std::fputs("FrameTask destroyed without being started: give it to Engine::StartTask or co_await it\n", stderr);
  std::abort();
}

}  // namespace detail

// ---- Engine: the scheduler -------------------------------------------------------------

TaskHandle Engine::StartTask(Component& owner, FrameTask<> task) {
  if (!task.valid()) throw std::invalid_argument("StartTask: the FrameTask is empty (already started or moved from)");
  if (owner.destroyed()) {
    task.Discard();
    throw std::logic_error("StartTask: the owner component \"" + owner.typeName() + "\" is destroyed");
  }
  auto onFailure = task.TakeFailureHandler();
  FrameTask<>::Handle handle = task.Release();
  std::shared_ptr<TaskState> state = AddTask(owner, handle, handle.promise(), std::move(onFailure));
  ResumeTask(state);
  return TaskHandle(state);
}

std::shared_ptr<TaskState> Engine::AddTask(Component& owner, std::coroutine_handle<> coroutine, detail::PromiseBase& promise,
                                           std::function<void(const std::string&)> onFailure) {
  if (owner.destroyed()) {
    coroutine.destroy();
    throw std::logic_error("a FrameTask's owner component \"" + owner.typeName() + "\" is destroyed");
  }
  auto state = std::make_shared<TaskState>();
  state->onFailure = std::move(onFailure);
  state->coroutine = coroutine;
  state->promise = &promise;
  promise.state = state.get();
  state->owner = &owner;
  state->ownerAlive = owner.weak_from_this();
  impl_->tasks.push_back(state);
  return state;
}

void Engine::StopTask(const TaskHandle& task) {
  if (std::shared_ptr<TaskState> state = task.state().lock()) FinishTask(*state, true);
}

void Engine::StopTasksOf(const Component& owner) {
  std::vector<std::shared_ptr<TaskState>> tasks = impl_->tasks;
  for (auto& task : tasks) {
    if (task->owner == &owner && !task->finished) FinishTask(*task, true);
  }
}

std::size_t Engine::runningTaskCount() const {
  std::size_t count = 0;
  for (const auto& task : impl_->tasks) count += task->finished ? 0 : 1;
  return count;
}

// Runs one step. Returns true when the task ended in it.
bool Engine::ResumeTask(const std::shared_ptr<TaskState>& task) {
  if (task->finished) return true;
  task->wait = TaskWait{};
  task->running = true;
  task->coroutine.resume();
  task->running = false;
  if (task->coroutine.done() || task->stopRequested) {
    FinishTask(*task, task->stopRequested && !task->coroutine.done());
    return true;
  }
  return false;
}

void Engine::FinishTask(TaskState& task, bool stopped) {
  if (task.finished) return;
  if (task.running) {
    // Stopped from inside its own step: end it once the step returns.
    task.stopRequested = true;
    return;
  }
  task.finished = true;
  task.stopped = stopped;
  std::exception_ptr failure = task.promise != nullptr ? task.promise->exception : nullptr;
  // The child this task awaits goes with it.
  std::shared_ptr<TaskState> child = task.wait.kind == WaitKind::Task ? task.wait.task.lock() : nullptr;
  if (task.coroutine) task.coroutine.destroy();
  task.coroutine = {};
  task.promise = nullptr;
  if (child != nullptr && child->parent.lock().get() == &task) FinishTask(*child, true);
  auto onFailure = std::move(task.onFailure);
  std::shared_ptr<TaskState> parent = task.parent.lock();
  if (failure && parent != nullptr && !parent->finished) {
    // The awaiting parent rethrows it from its co_await.
    task.exception = failure;
    if (onFailure) impl_->taskFailureCalls.push_back([onFailure, message = ExceptionText(failure)] { onFailure(message); });
  } else if (failure) {
    std::string message = ExceptionText(failure);
    try {
      std::rethrow_exception(failure);
    } catch (...) {
      std::string where = "  in a FrameTask";
      if (auto owner = task.ownerAlive.lock(); owner != nullptr && task.owner->sceneObject().transform_ != nullptr) {
        where += " of " + task.owner->typeName() + " (" + task.owner->transform().path() + ")";
      }
      ReportException(where);
    }
    if (onFailure) impl_->taskFailureCalls.push_back([onFailure, message] { onFailure(message); });
  } else if (stopped && onFailure) {
    impl_->taskFailureCalls.push_back([onFailure] { onFailure(kStoppedMessage); });
  }
  if (impl_->shutDown) return;
  // Failure handlers complete requests, which runs their callers' code: do it outside the
  // scheduler's own bookkeeping, but still inside the frame.
  if (!task.running) {
    auto calls = std::exchange(impl_->taskFailureCalls, {});
    for (auto& call : calls) {
      try {
        call();
      } catch (...) {
        ReportException("  in a FrameTask failure handler");
      }
    }
  }
}

// Resumes every task whose wait is over. A task may end a wait of one that came before it in the
// list (a request it completes, the child it is); the pass goes round again for those, so that a
// wait ends in the frame in which its object is done, not a frame later. That holds for a wait
// registered in this very pass too: a task may run again in a frame only when the object or task
// it now waits for was done later in that pass. Waits for a frame, a time or a step never end in
// the frame they were registered in. Tasks that keep ending each other's waits (two that hand a
// turn back and forth) would never let the frame end: the pass goes round a bounded number of
// times, and what is left waits for the next frame.
void Engine::RunTaskPass() {
  constexpr int kSweepsPerFrame = 256;
  for (int sweep = 0; sweep < kSweepsPerFrame && RunTaskSweep(); ++sweep) {
  }
}

bool Engine::RunTaskSweep() {
  const std::uint64_t frame = time_.frameCount;
  bool resumed = false;
  for (std::size_t i = 0; i < impl_->tasks.size(); ++i) {
    // Look without taking a reference; a resumed step may grow the list, so copy before resuming.
    TaskState* task = impl_->tasks[i].get();
    if (task->finished || task->running) continue;
    const TaskWait& wait = task->wait;
    bool onSomething = wait.kind == WaitKind::WaitObject || wait.kind == WaitKind::Task;
    if (wait.registeredFrame >= frame && !onSomething) continue;
    bool ready = false;
    switch (wait.kind) {
      case WaitKind::None:
      case WaitKind::NextFrame: ready = true; break;
      case WaitKind::Seconds: ready = time_.time + 1e-9 >= wait.resumeAt; break;
      case WaitKind::WaitObject: ready = !wait.waitObject->keepWaiting(); break;
      case WaitKind::Task: ready = detail::TaskEnded(wait.task); break;
      case WaitKind::EndOfFrame:
      case WaitKind::FixedStep: ready = false; break;
    }
    if (!ready) continue;
    ResumeTask(std::shared_ptr<TaskState>(impl_->tasks[i]));
    resumed = true;
  }
  return resumed;
}

}  // namespace tilehaven
