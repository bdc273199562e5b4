// Engine.Time: the frame clock as scripts see it.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/engine.h"

namespace tilehaven::lua {

// Exposes the members of Time as read-only fields of one Lua class, bound by address rather than
// by value, so a script reads the clock as it stands and cannot set it.
void RegisterEngineTime(lua_State* L) {
  Class<Time>(L, "Engine.Time")
      .StaticReadOnly("deltaTime", &Time::deltaTime)
      .StaticReadOnly("time", &Time::time)
      .StaticReadOnly("frameCount", &Time::frameCount)
      .StaticReadOnly("realtimeSinceStartup", &Time::realtimeSinceStartup)
      .StaticReadOnly("fixedDeltaTime", &Time::fixedDeltaTime)
      .StaticReadOnly("frameCpuTime", &Time::frameCpuTime);
}

}  // namespace tilehaven::lua
