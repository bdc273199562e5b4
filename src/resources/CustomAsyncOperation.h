// The operation record every request of the resource manager derives from.
//
// A request is shared by everyone who holds it and outlives its FrameTask. It is running until
// `isCompleted` is written true; then it is complete for good. An error does not make it less
// complete: callers test `error()` after `isDone()`.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/wait_object.h"
#include "resources/event.h"

namespace OrvoABManager {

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

 protected:
  virtual void OnCompleted() {}
};

}  // namespace OrvoABManager
