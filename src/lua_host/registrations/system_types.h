// RegisterSystemTypes: the module System (date-times, time spans, addresses, collections).
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterSystemTypes(lua_State* L);

}  // namespace tilehaven::lua
