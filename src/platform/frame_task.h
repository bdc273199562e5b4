// FrameTasks: multi-frame work written as C++20 coroutines and advanced by the frame loop.
//
// A FrameTask is created suspended and started with Engine::StartTask (or CoroutineStarter),
// which runs its first step at once, inside the call. It then waits on one of:
//   co_await NextFrame{};             resumes in the next frame's task pass
//   co_await WaitSeconds{s};          resumes in the first task pass at least s seconds later
//   co_await EndOfFrame{};            resumes after the frame has been presented
//   co_await NextFixedStep{};         resumes in the next fixed step
//   co_await waitObject;              (a WaitObject&, or a shared_ptr to one; nullptr = next frame)
//                                     checked at once, then once per frame until !keepWaiting()
//   co_await OtherTask(...);          starts another FrameTask on the same owner and waits for it
//   co_await taskHandle;              waits for a running FrameTask to end
// A task runs on an owner component and is destroyed with it; stopping a task destroys its
// coroutine frame, so RAII releases whatever it held. An exception escaping a step ends the task
// and is reported to the console log as an exception (and to the task's failure handler).
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/wait_object.h"

namespace tilehaven {

class Component;
class FrameTask;
struct TaskState;
struct WaitObjectAwaiter;
struct TaskAwaiter;

struct NextFrame {};
struct WaitSeconds {
  double seconds = 0;
};
struct EndOfFrame {};
struct NextFixedStep {};

// Refers to a running (or finished) FrameTask. Cheap to copy; does not keep the task alive.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::weak_ptr<TaskState> state) : state_(std::move(state)) {}
  // True once the task ended: finished, failed, stopped or its owner destroyed.
  bool done() const;
  const std::weak_ptr<TaskState>& state() const { return state_; }

 private:
  std::weak_ptr<TaskState> state_;
};

enum class WaitKind { None, NextFrame, Seconds, EndOfFrame, FixedStep, WaitObject, Task };

// What a suspended task waits for. Filled in by the awaiters, read by the scheduler.
struct TaskWait {
  WaitKind kind = WaitKind::None;
  std::uint64_t registeredFrame = 0;
  std::uint64_t registeredFixedStep = 0;
  std::uint64_t registeredEndPass = 0;
  double resumeAt = 0;
  const WaitObject* waitObject = nullptr;
  std::shared_ptr<const void> keepAlive;  // a shared wait object stays alive while awaited
  std::weak_ptr<TaskState> task;
};

class FrameTask {
 public:
  struct promise_type {
    TaskState* state = nullptr;
    std::exception_ptr exception;

    FrameTask get_return_object() { return FrameTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }

    NextFrame await_transform(NextFrame wait) { return wait; }
    WaitSeconds await_transform(WaitSeconds wait) { return wait; }
    EndOfFrame await_transform(EndOfFrame wait) { return wait; }
    NextFixedStep await_transform(NextFixedStep wait) { return wait; }
    NextFrame await_transform(std::nullptr_t) { return {}; }
    WaitObjectAwaiter await_transform(const WaitObject& object);
    template <class T>
      requires std::is_base_of_v<WaitObject, T>
    WaitObjectAwaiter await_transform(const std::shared_ptr<T>& object);
    TaskAwaiter await_transform(FrameTask&& task);
    TaskAwaiter await_transform(const TaskHandle& task);
  };
  using Handle = std::coroutine_handle<promise_type>;

  FrameTask() = default;
  explicit FrameTask(Handle handle) : handle_(handle) {}
  FrameTask(FrameTask&& other) noexcept
      : handle_(std::exchange(other.handle_, {})), onFailure_(std::move(other.onFailure_)) {}
  FrameTask& operator=(FrameTask&& other) noexcept;
  ~FrameTask();

  bool valid() const { return static_cast<bool>(handle_); }
  // Gives the coroutine to the scheduler; the FrameTask object is empty afterwards.
  Handle Release() { return std::exchange(handle_, {}); }

  // Called with the message when a step throws; requests use it to complete with an error.
  FrameTask& OnFailure(std::function<void(const std::string&)> handler) &;
  FrameTask&& OnFailure(std::function<void(const std::string&)> handler) &&;
  std::function<void(const std::string&)> TakeFailureHandler() { return std::move(onFailure_); }

 private:
  Handle handle_;
  std::function<void(const std::string&)> onFailure_;
};

// Scheduler-side state of one task; shared with handles so that they can tell when it ended.
struct TaskState {
  FrameTask::Handle coroutine;
  Component* owner = nullptr;
  std::weak_ptr<void> ownerAlive;
  TaskWait wait;
  bool running = false;  // inside a step right now
  bool finished = false;
  bool stopRequested = false;
  std::function<void(const std::string&)> onFailure;
};

namespace detail {
// Registers what the current task waits for; implemented by the engine's scheduler.
void SuspendOn(TaskState& state, TaskWait wait);
bool TaskEnded(const std::weak_ptr<TaskState>& task);
TaskHandle StartChild(TaskState& parent, FrameTask task);
}  // namespace detail

struct WaitObjectAwaiter {
  const WaitObject* object;
  std::shared_ptr<const void> keepAlive;
  bool await_ready() const { return object == nullptr ? false : !object->keepWaiting(); }
  void await_suspend(FrameTask::Handle handle) {
    TaskWait wait;
    wait.kind = object == nullptr ? WaitKind::NextFrame : WaitKind::WaitObject;
    wait.waitObject = object;
    wait.keepAlive = std::move(keepAlive);
    detail::SuspendOn(*handle.promise().state, std::move(wait));
  }
  void await_resume() const {}
};

struct TaskAwaiter {
  TaskHandle task;
  bool await_ready() const { return task.done(); }
  void await_suspend(FrameTask::Handle handle) {
    TaskWait wait;
    wait.kind = WaitKind::Task;
    wait.task = task.state();
    detail::SuspendOn(*handle.promise().state, std::move(wait));
  }
  void await_resume() const {}
};

inline WaitObjectAwaiter FrameTask::promise_type::await_transform(const WaitObject& object) { return {&object, nullptr}; }

template <class T>
  requires std::is_base_of_v<WaitObject, T>
WaitObjectAwaiter FrameTask::promise_type::await_transform(const std::shared_ptr<T>& object) {
  return {object.get(), std::static_pointer_cast<const void>(object)};
}

inline TaskAwaiter FrameTask::promise_type::await_transform(FrameTask&& task) {
  return {detail::StartChild(*state, std::move(task))};
}
inline TaskAwaiter FrameTask::promise_type::await_transform(const TaskHandle& task) { return {task}; }

}  // namespace tilehaven

// The plain wait tags are awaitable through these free operators.
namespace tilehaven {
struct TagAwaiter {
  TaskWait wait;
  bool await_ready() const { return false; }
  void await_suspend(FrameTask::Handle handle) { detail::SuspendOn(*handle.promise().state, wait); }
  void await_resume() const {}
};
inline TaskWait MakeWait(WaitKind kind, double resumeAfter = 0) {
  TaskWait wait;
  wait.kind = kind;
  wait.resumeAt = resumeAfter;
  return wait;
}
inline TagAwaiter operator co_await(NextFrame) { return {MakeWait(WaitKind::NextFrame)}; }
inline TagAwaiter operator co_await(WaitSeconds wait) { return {MakeWait(WaitKind::Seconds, wait.seconds)}; }
inline TagAwaiter operator co_await(EndOfFrame) { return {MakeWait(WaitKind::EndOfFrame)}; }
inline TagAwaiter operator co_await(NextFixedStep) { return {MakeWait(WaitKind::FixedStep)}; }
}  // namespace tilehaven
