// Engine.AsyncOperation and Engine.FrameTask: operations that scripts make and complete, and
// Lua functions run as FrameTasks with the outcome of an operation.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "lua_host/script_operation.h"

namespace tilehaven::lua {

void RegisterEngineAsync(lua_State* L) {
  Class<ScriptOperation>(L, "Engine.AsyncOperation")
      .Constructor<>()
      .ReadOnly("isDone", &ScriptOperation::isDone)
      .ReadOnly("progress", &ScriptOperation::progress)
      .ReadOnly("error", &ScriptOperation::error)
      .ReadOnly("result", &ScriptOperation::result)
      .ReadOnly("keepWaiting", &ScriptOperation::keepWaiting)
      .Field("completed", &ScriptOperation::completed)
      .Method("SetProgress", &ScriptOperation::SetProgress)
      .Method(
          "Complete", [](ScriptOperation& operation) { operation.Complete(LuaRef()); }, &ScriptOperation::Complete)
      .Method("Fail", &ScriptOperation::Fail);
  Class<ScriptTask>(L, "Engine.FrameTask")
      .Base<ScriptOperation>()
      .Static("Start", &ScriptTask::Start)
      .ReadOnly("coroutine", &ScriptTask::coroutine)
      .Method("Stop", &ScriptTask::Stop);
}

}  // namespace tilehaven::lua
