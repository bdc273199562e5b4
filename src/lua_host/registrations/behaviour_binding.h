// Registration of OrvoGameLuaFramework.LuaBehaviour (needs Engine.Component: register the
// Engine table first).
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterLuaBehaviour(lua_State* L);

}  // namespace tilehaven::lua
