// Registration of ObjectPoolManager (needs Engine.Component: register the Engine table first).
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterObjectPoolManager(lua_State* L);

}  // namespace tilehaven::lua
