// Operations and FrameTasks made by Lua: Engine.AsyncOperation and Engine.FrameTask.
//
// A ScriptOperation is what the shell's requests are, for work a script does itself: running
// until it completes, with a result or with an error, for good; a wait object, so Yield waits
// for it; `completed` is called once, at completion, with the operation. A ScriptTask is the
// operation of a Lua function run as a FrameTask: it completes with the function's first
// result, fails with the message of a Lua error in it, and fails with "stopped" when it is
// stopped or its frame pump goes. Stopping a finished task does nothing.
#pragma once

#include <lua.hpp>

#include <memory>
#include <string>

#include "lua_host/binding/lua_ref.h"
#include "platform/wait_object.h"

namespace tilehaven::lua {

class ScriptOperation : public WaitObject, public std::enable_shared_from_this<ScriptOperation> {
 public:
  virtual ~ScriptOperation() = default;

  bool isDone() const { return done_; }
  float progress() const { return progress_; }
  const std::string& error() const { return error_; }
  const LuaRef& result() const { return result_; }
  bool keepWaiting() const override { return !done_; }

  LuaFunctionRef completed;

  // Misuse (a change once done, an empty error text) throws std::logic_error.
  void SetProgress(float progress);
  void Complete(LuaRef result);
  void Fail(const std::string& error);

 private:
  void Finish();

  bool done_ = false;
  float progress_ = 0;
  std::string error_;
  LuaRef result_;
};

class ScriptTask : public ScriptOperation {
 public:
  static constexpr const char* kStopped = "stopped";

  // Runs `function(task)` as a coroutine on the frame pump; its first step runs inside.
  static std::shared_ptr<ScriptTask> Start(const LuaFunctionRef& function);
  // Stops it where it waits; false when it is not running.
  bool Stop();
  // The Lua thread it runs on (nil once it ended).
  const LuaRef& coroutine() const { return thread_; }

 private:
  struct Observer;
  lua_State* raw_ = nullptr;
  LuaRef thread_;
};

}  // namespace tilehaven::lua
