// Host callback lists in Lua: read as one callable value, replaced as a whole.
//
// Reading a list gives nil when it is empty, else a callable userdata that runs the list (and
// restores it when assigned back). Assigning nil empties the list; assigning a Lua function
// makes it the list's only entry.
#pragma once

#include <lua.hpp>

#include "lua_host/binding/lua_value.h"
#include "lua_host/callback_list.h"

namespace tilehaven::lua {

template <>
struct LuaValue<CallbackList> {
  static constexpr const char* kLuaTypeName = "function()";
  static bool Is(lua_State* L, int index);
  static CallbackList Get(lua_State* L, int index);
  static void Push(lua_State* L, const CallbackList& list);
};

}  // namespace tilehaven::lua
