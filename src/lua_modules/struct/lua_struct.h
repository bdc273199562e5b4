// The Lua module "struct": pack, unpack and size of binary records described by format strings.
#pragma once

struct lua_State;

// Registers the module as "struct" (the global and package.loaded) and returns its table.
extern "C" int luaopen_struct(lua_State* L);
