// Every registration of the shell's classes, in dependency order: the Lua host's bind step.
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

// The Engine table, then the shell's own classes (UpdateManager now; the resource manager, the
// UI bridges and the rest add their registration functions here as they land).
void RegisterShellBindings(lua_State* L);

}  // namespace tilehaven::lua
