// ScriptOperation's completion, and ScriptTask over the frame-wait coroutines.
#include "lua_host/script_operation.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/frame_wait.h"
#include "lua_host/binding/lua_error.h"
#include "lua_host/binding/lua_value.h"
#include "platform/services/console_log.h"

namespace tilehaven::lua {

// Takes a script's operation from running to done, and runs a Lua function as such an operation.
// Complete and Fail store the outcome and meet in Finish, which marks the end and calls the
// handler. ScriptTask::Start launches a coroutine with an Observer, whose callbacks turn a return,
// an error or a stop into one of those two calls.
void ScriptOperation::SetProgress(float progress) {
  if (done_) throw std::logic_error("SetProgress: the operation is done already");
  // A value of 1.5 is stored as 1, and reaching 1 does not finish the operation.
  progress_ = std::clamp(progress, 0.0f, 1.0f);
}

void ScriptOperation::Complete(LuaRef result) {
  if (done_) throw std::logic_error("Complete: the operation is done already");
  result_ = std::move(result);
  progress_ = 1;
  Finish();
}

void ScriptOperation::Fail(const std::string& error) {
  if (done_) throw std::logic_error("Fail: the operation is done already");
  if (error.empty()) throw std::logic_error("Fail: an operation fails with a text saying why");
  error_ = error;
  Finish();
}

// done_ is set before the handler runs, so the handler sees a finished operation, and a second
// Complete or Fail from inside it throws. The operation must be owned by a shared_ptr for
// shared_from_this to work.
void ScriptOperation::Finish() {
  done_ = true;
  // The handler is called once: it goes with the call.
  LuaFunctionRef handler = std::move(completed);
  handler.TryCall(shared_from_this());
}

// Hands the outcome of the coroutine to the task, if the task is still held by someone.
struct ScriptTask::Observer : CoroutineObserver {
  std::weak_ptr<ScriptTask> task;

  void Returned(lua_State* thread, int results) override {
    std::shared_ptr<ScriptTask> live = Ended();
    if (live == nullptr) return;
    // The results lie on top of the thread's stack, so with 3 of them index -3 is the first.
    live->Complete(results > 0 ? LuaRef(thread, -results) : LuaRef());
  }
  void Failed(const std::string& message) override {
    if (std::shared_ptr<ScriptTask> live = Ended()) live->Fail(message);
  }
  // From a destructor: a Lua error in `completed` is reported, never thrown.
  void Stopped() override {
    std::shared_ptr<ScriptTask> live = Ended();
    if (live == nullptr) return;
    try {
      live->Fail(kStopped);
    } catch (const std::exception& error) {
      ConsoleLog::Exception(error.what());
    }
  }
  std::shared_ptr<ScriptTask> Ended() {
    std::shared_ptr<ScriptTask> live = task.lock();
    if (live != nullptr) live->thread_.Dispose();
    // A script may have completed the task itself before its coroutine ended; returning null then
    // avoids the throw for a second completion.
    return live != nullptr && !live->isDone() ? live : nullptr;
  }
};

std::shared_ptr<ScriptTask> ScriptTask::Start(const LuaFunctionRef& function) {
  if (function == nullptr) throw ScriptError("bad argument #1 to 'FrameTask.Start' (function expected, got nil)");
  lua_State* L = function.state();
  auto task = std::make_shared<ScriptTask>();
  auto observer = std::make_shared<Observer>();
  observer->task = task;
  int top = lua_gettop(L);
  function.Push(L);
  LuaValue<std::shared_ptr<ScriptTask>>::Push(L, task);  // stack: function, task
  try {
    StartObservedCoroutine(L, top + 1, std::move(observer));  // stack: function, task, thread
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  // The first step has already run and may have ended the function. Ended has then done its
  // disposal, so a thread stored now would stay pinned.
  if (!task->isDone()) {
    task->raw_ = lua_tothread(L, -1);
    task->thread_ = LuaRef(L, -1);
  }
  lua_settop(L, top);
  return task;
}

bool ScriptTask::Stop() {
  lua_State* L = thread_.state();
  // raw_ is not cleared when the coroutine ends, so this check must come before it is used.
  if (L == nullptr || isDone()) return false;
  return StopScheduledCoroutine(L, raw_);
}

}  // namespace tilehaven::lua
