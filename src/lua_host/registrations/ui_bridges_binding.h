// The UI event bridges for Lua: EventTriggerManager, UIEventPermeate and the event records.
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterUiBridges(lua_State* L);

}  // namespace tilehaven::lua
