// The operation record every request of the resource manager derives from.
//
// A request is shared by everyone who holds it and outlives its FrameTask. It is running until
// `isCompleted` is written true; then it is complete for good. An error does not make it less
// complete: callers test `error()` after `isDone()`.
//
// A request's work fails by throwing. Its FrameTask catches what reaches it and completes with
// the text (FailWith); a child task awaited as a Part does so in the frame the child throws,
// since its parent sees the exception only in the next one. A failure that leaves more than an
// error text (a verdict, progress as it was) ends the request where it is found and then throws
// RequestEnded to unwind the rest of the work.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/frame_task.h"
#include "platform/wait_object.h"
#include "resources/event.h"

namespace OrvoABManager {

// Thrown by a request's work once it has ended the request itself, to unwind what is left.
struct RequestEnded {};

// The part of every request that does not depend on its kind: what async_cache and Lua see.
class AsyncOperationBase : public tilehaven::WaitObject {
 public:
  bool isDone() const { return _isCompleted; }
  float progress() const { return progress_; }
  const std::string& error() const { return error_; }
  bool keepWaiting() const override { return !isDone(); }

  // For the request itself.
  bool isCompleted() const { return _isCompleted; }
  void SetProgress(float progress) { progress_ = progress; }
  void SetError(std::string error) { error_ = std::move(error); }
  virtual void SetIsCompleted(bool completed) = 0;
  // Finish: progress 1 and, if not complete yet, completion with its handlers.
  void Completed() {
    progress_ = 1.0f;
    if (!_isCompleted) SetIsCompleted(true);
  }
  // Set `error` (even when already complete), then as Completed().
  void Completed(std::string error) {
    error_ = std::move(error);
    Completed();
  }
  // Marks the request completed with `error` and progress as it is (as the queries end), then
  // unwinds the work that found the error.
  [[noreturn]] void FailKeepingProgress(std::string error) {
    error_ = std::move(error);
    if (!_isCompleted) SetIsCompleted(true);
    throw RequestEnded{};
  }
  // The catch of a request's FrameTask: completes with the text of a std::exception, does
  // nothing for RequestEnded and lets anything else go on up.
  void FailWith(const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const RequestEnded&) {
    } catch (const std::exception& error) {
      Completed(error.what());
    }
  }
  // The failure handler of a request's tasks: completes it with the message unless it has ended.
  static std::function<void(const std::string&)> FailureHandler(std::weak_ptr<AsyncOperationBase> request) {
    return [request = std::move(request)](const std::string& message) {
      if (auto live = request.lock(); live != nullptr && !live->isDone()) live->Completed(message);
    };
  }

 protected:
  bool _isCompleted = false;
  float progress_ = 0.0f;
  std::string error_;
};

template <class T>
class CustomAsyncOperation : public AsyncOperationBase, public std::enable_shared_from_this<T> {
 public:
  Event<std::shared_ptr<T>> completed;

  // Stores the value; writing true runs every handler in subscription order, then OnCompleted.
  // It does not look at the previous value: requests write it once or finish through Completed.
  void SetIsCompleted(bool completed) override {
    _isCompleted = completed;
    if (!completed) return;
    std::shared_ptr<T> self = std::static_pointer_cast<T>(this->shared_from_this());
    this->completed.Invoke(self);
    OnCompleted();
  }

  // `task` as a part of this request's work, to co_await: when it throws (or is stopped), the
  // request fails with the text in that frame.
  template <class V>
  tilehaven::FrameTask<V> Part(tilehaven::FrameTask<V> task) {
    return std::move(task).OnFailure(FailureHandler(this->weak_from_this()));
  }

 protected:
  virtual void OnCompleted() {}
};

}  // namespace OrvoABManager
