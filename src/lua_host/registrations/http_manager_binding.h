// HttpManager for Lua.
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterHttpManager(lua_State* L);

}  // namespace tilehaven::lua
