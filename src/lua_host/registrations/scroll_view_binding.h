// The recycling scroll view for Lua: LuaScrollView, LuaScrollCell and the platform's scroller.
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterScrollView(lua_State* L);

}  // namespace tilehaven::lua
