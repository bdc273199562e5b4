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
//   T v = co_await Child(...);        starts a child FrameTask<T> on the same owner, waits for it and
//                                     takes what it returned, or rethrows what it threw
//   co_await taskHandle;              waits for a running FrameTask to end (not its outcome)
// A task runs on an owner component and is destroyed with it; stopping a task destroys its
// coroutine frame, so RAII releases whatever it held, and stops the child it awaits. An exception
// escaping a child's step ends the child and continues in the parent's co_await; one escaping a
// task that no parent awaits ends it and is reported to the console log as an exception (and to
// the task's failure handler). FrameTask<> is the task that returns nothing.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/wait_object.h"

namespace tilehaven {

class Component;
template <class T = void>
class FrameTask;
struct TaskState;
struct WaitObjectAwaiter;
struct TaskAwaiter;
template <class T>
struct ChildAwaiter;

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

namespace detail {

// What every FrameTask's promise holds, whatever it returns.
struct PromiseBase {
  TaskState* state = nullptr;
  std::exception_ptr exception;

  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void unhandled_exception() { exception = std::current_exception(); }

  NextFrame await_transform(NextFrame wait) { return wait; }
  WaitSeconds await_transform(WaitSeconds wait) { return wait; }
  EndOfFrame await_transform(EndOfFrame wait) { return wait; }
  NextFixedStep await_transform(NextFixedStep wait) { return wait; }
  NextFrame await_transform(std::nullptr_t) { return {}; }
  WaitObjectAwaiter await_transform(const WaitObject& object);
  template <class T>
  requires std::is_base_of_v<WaitObject, T> WaitObjectAwaiter await_transform(const std::shared_ptr<T>& object);
  template <class T>
  ChildAwaiter<T> await_transform(FrameTask<T>&& task);
  TaskAwaiter await_transform(const TaskHandle& task);
};

template <class T>
struct Promise : PromiseBase {
  FrameTask<T> get_return_object();
  template <class V>
  requires std::is_convertible_v<V&&, T>
  void return_value(V&& value);
};

template <>
struct Promise<void> : PromiseBase {
  FrameTask<void> get_return_object();
  void return_void() {}
};

// A FrameTask destroyed before anyone started it: its work silently never runs.
[[noreturn]] void DroppedUnstarted();

}  // namespace detail

// A coroutine the frame loop advances. Created suspended; Engine::StartTask (or a parent's
// co_await) runs its first step. Marked [[nodiscard]]: a task nobody starts never runs, and
// debug builds stop at the destruction of one.
template <class T>
class [[nodiscard]] FrameTask {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  FrameTask() = default;
  explicit FrameTask(Handle handle) : handle_(handle) {}
  FrameTask(FrameTask&& other) noexcept : handle_(std::exchange(other.handle_, {})), onFailure_(std::move(other.onFailure_)) {}
  FrameTask& operator=(FrameTask&& other) noexcept {
    if (this != &other) {
      Drop();
      handle_ = std::exchange(other.handle_, {});
      onFailure_ = std::move(other.onFailure_);
    }
    return *this;
  }
  ~FrameTask() { Drop(); }

  bool valid() const { return static_cast<bool>(handle_); }
  // Gives the coroutine to the scheduler; the FrameTask object is empty afterwards.
  Handle Release() { return std::exchange(handle_, {}); }
  // Destroys the coroutine unstarted, on purpose (a start refused for misuse).
  void Discard() {
    if (handle_) std::exchange(handle_, {}).destroy();
  }

  // Called with the message when a step throws; requests use it to complete with an error.
  FrameTask& OnFailure(std::function<void(const std::string&)> handler) & {
    onFailure_ = std::move(handler);
    return *this;
  }
  FrameTask&& OnFailure(std::function<void(const std::string&)> handler) && {
    onFailure_ = std::move(handler);
    return std::move(*this);
  }
  std::function<void(const std::string&)> TakeFailureHandler() { return std::move(onFailure_); }

 private:
  void Drop() {
    if (!handle_) return;
#ifndef NDEBUG
    detail::DroppedUnstarted();
#endif
    Discard();
  }

  Handle handle_;
  std::function<void(const std::string&)> onFailure_;
};

// Scheduler-side state of one task; shared with handles so that they can tell when it ended.
struct TaskState : std::enable_shared_from_this<TaskState> {
  std::coroutine_handle<> coroutine;
  detail::PromiseBase* promise = nullptr;
  Component* owner = nullptr;
  std::weak_ptr<void> ownerAlive;
  TaskWait wait;
  bool running = false;  // inside a step right now
  bool finished = false;
  bool stopRequested = false;
  bool stopped = false;  // ended by a stop, not by returning or throwing
  std::function<void(const std::string&)> onFailure;
  // A child task: the parent whose co_await started it; its failure goes there, not to the log.
  std::weak_ptr<TaskState> parent;
  // What the task returned (a T), or the exception it ended with, kept for the awaiting parent
  // after the coroutine frame is gone.
  std::shared_ptr<void> result;
  std::exception_ptr exception;
};

namespace detail {
// Registers what the current task waits for; implemented by the engine's scheduler.
void SuspendOn(TaskState& state, TaskWait wait);
bool TaskEnded(const std::weak_ptr<TaskState>& task);
// Starts a child task on the parent's owner (its first step runs inside) for the parent to await.
std::shared_ptr<TaskState> StartChild(TaskState& parent, std::coroutine_handle<> coroutine, PromiseBase& promise,
                                      std::function<void(const std::string&)> onFailure);
// The awaiting parent's view of a child that ended: rethrows its exception, or throws when it
// was stopped before it returned.
void RethrowChildFailure(const TaskState& child);
}  // namespace detail

struct WaitObjectAwaiter {
  const WaitObject* object;
  std::shared_ptr<const void> keepAlive;
  bool await_ready() const { return object == nullptr ? false : !object->keepWaiting(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    TaskWait wait;
    wait.kind = object == nullptr ? WaitKind::NextFrame : WaitKind::WaitObject;
    wait.waitObject = object;
    wait.keepAlive = std::move(keepAlive);
    detail::SuspendOn(*handle.promise().state, std::move(wait));
  }
  void await_resume() const {}
};

// Waits for a task the awaiting one did not start: its end, not its outcome.
struct TaskAwaiter {
  TaskHandle task;
  bool await_ready() const { return task.done(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    TaskWait wait;
    wait.kind = WaitKind::Task;
    wait.task = task.state();
    detail::SuspendOn(*handle.promise().state, std::move(wait));
  }
  void await_resume() const {}
};

// Waits for a child task and hands over its outcome: the value it returned, or its exception.
template <class T>
struct ChildAwaiter {
  std::shared_ptr<TaskState> child;
  bool await_ready() const { return child->finished; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    TaskWait wait;
    wait.kind = WaitKind::Task;
    wait.task = child;
    detail::SuspendOn(*handle.promise().state, std::move(wait));
  }
  T await_resume() const {
    detail::RethrowChildFailure(*child);
    if constexpr (!std::is_void_v<T>) return std::move(*std::static_pointer_cast<T>(child->result));
  }
};

namespace detail {

inline WaitObjectAwaiter PromiseBase::await_transform(const WaitObject& object) { return {&object, nullptr}; }

template <class T>
requires std::is_base_of_v<WaitObject, T> WaitObjectAwaiter PromiseBase::await_transform(const std::shared_ptr<T>& object) {
  return {object.get(), std::static_pointer_cast<const void>(object)};
}

template <class T>
ChildAwaiter<T> PromiseBase::await_transform(FrameTask<T>&& task) {
  if (!task.valid()) throw std::invalid_argument("co_await: the FrameTask is empty (already started or moved from)");
  auto onFailure = task.TakeFailureHandler();
  typename FrameTask<T>::Handle handle = task.Release();
  return {StartChild(*state, handle, handle.promise(), std::move(onFailure))};
}

inline TaskAwaiter PromiseBase::await_transform(const TaskHandle& task) { return {task}; }

template <class T>
FrameTask<T> Promise<T>::get_return_object() {
  return FrameTask<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

template <class T>
template <class V>
requires std::is_convertible_v<V&&, T>
void Promise<T>::return_value(V&& value) { state->result = std::make_shared<T>(std::forward<V>(value)); }

inline FrameTask<void> Promise<void>::get_return_object() {
  return FrameTask<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

}  // namespace detail

}  // namespace tilehaven

// The plain wait tags are awaitable through these free operators.
namespace tilehaven {
struct TagAwaiter {
  TaskWait wait;
  bool await_ready() const { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> handle) {
    detail::SuspendOn(*handle.promise().state, wait);
  }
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
