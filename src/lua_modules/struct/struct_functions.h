// The Lua functions of the struct module and the errors they share.
//
// They raise Lua errors (a longjmp) directly, so nothing on their C++ stack may need a destructor:
// the format reader, the layout and luaL_Buffer are all trivially destructible.
#pragma once

#include <cstddef>

#include <lua.hpp>

#include "lua_modules/struct/struct_format.h"

namespace tilehaven::lua_struct {

int Pack(lua_State* L);
int Unpack(lua_State* L);
int Size(lua_State* L);

// "bad argument #1 to '<function>' (<what is wrong with the format>)". Never returns.
int RaiseFormatError(lua_State* L, const FormatReader& reader);
// An item whose alignment, min(size, maximum alignment), is not a power of two. Never returns.
int RaiseAlignmentError(lua_State* L, const FormatItem& item, std::size_t alignment);

}  // namespace tilehaven::lua_struct
