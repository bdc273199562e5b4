// The FrameTask scheduler: starting, waiting, resuming, stopping and failure reporting.
#include "platform/frame_task.h"

#include <stdexcept>
#include <utility>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/engine_impl.h"
#include "platform/scene_object.h"

namespace tilehaven {

namespace {
constexpr const char* kStoppedMessage = "the operation was stopped before it finished: its FrameTask's owner was destroyed or the task was stopped";
}

// ---- FrameTask and TaskHandle ----------------------------------------------------------

FrameTask& FrameTask::operator=(FrameTask&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = std::exchange(other.handle_, {});
    onFailure_ = std::move(other.onFailure_);
  }
  return *this;
}

FrameTask::~FrameTask() {
  if (handle_) handle_.destroy();
}

FrameTask& FrameTask::OnFailure(std::function<void(const std::string&)> handler) & {
  onFailure_ = std::move(handler);
  return *this;
}

FrameTask&& FrameTask::OnFailure(std::function<void(const std::string&)> handler) && {
  onFailure_ = std::move(handler);
  return std::move(*this);
}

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

TaskHandle StartChild(TaskState& parent, FrameTask task) {
  if (parent.owner == nullptr) throw std::logic_error("a FrameTask without owner cannot start another");
  return Engine::Current().StartTask(*parent.owner, std::move(task));
}

}  // namespace detail

// ---- Engine: the scheduler -------------------------------------------------------------

TaskHandle Engine::StartTask(Component& owner, FrameTask task) {
  if (!task.valid()) throw std::invalid_argument("StartTask: the FrameTask is empty (already started or moved from)");
  if (owner.destroyed()) throw std::logic_error("StartTask: the owner component \"" + owner.typeName() + "\" is destroyed");
  auto state = std::make_shared<TaskState>();
  state->onFailure = task.TakeFailureHandler();
  state->coroutine = task.Release();
  state->coroutine.promise().state = state.get();
  state->owner = &owner;
  state->ownerAlive = owner.weak_from_this();
  impl_->tasks.push_back(state);
  ResumeTask(state);
  return TaskHandle(state);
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
  std::exception_ptr failure = task.coroutine ? task.coroutine.promise().exception : nullptr;
  if (task.coroutine) task.coroutine.destroy();
  task.coroutine = {};
  auto onFailure = std::move(task.onFailure);
  if (failure) {
    std::string message;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      message = error.what();
    } catch (...) {
      message = "unknown exception";
    }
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

void Engine::RunTaskPass() {
  const std::uint64_t frame = time_.frameCount;
  std::size_t count = impl_->tasks.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Look without taking a reference; a resumed step may grow the list, so copy before resuming.
    TaskState* task = impl_->tasks[i].get();
    if (task->finished || task->running) continue;
    const TaskWait& wait = task->wait;
    if (wait.registeredFrame >= frame) continue;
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
    if (ready) ResumeTask(std::shared_ptr<TaskState>(impl_->tasks[i]));
  }
}

}  // namespace tilehaven
