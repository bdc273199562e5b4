// Registration of UpdateManager (needs Engine.Component: register the Engine table first).
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterUpdateManager(lua_State* L);

}  // namespace tilehaven::lua
