// Lua 5.1 runs finalizers unprotected inside whatever allocation starts a collection step, so a
// script finalizer that raises would jump over the C++ code that allocated (or, outside any
// protected call, end the process). The metatables scripts get from newproxy(true) wrap every
// __gc stored into them in a protected call whose error goes to the console log as an exception.
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

// Replaces the global newproxy with the guarded form. Called once by LuaState, after the
// standard libraries are open.
void InstallGuardedNewproxy(lua_State* L);

}  // namespace tilehaven::lua
