// Opening the struct module.
#include "lua_modules/struct/lua_struct.h"

#include <lua.hpp>

#include "lua_modules/struct/struct_functions.h"

extern "C" int luaopen_struct(lua_State* L) {
  static const luaL_Reg functions[] = {
      {"pack", tilehaven::lua_struct::Pack},
      {"unpack", tilehaven::lua_struct::Unpack},
      {"size", tilehaven::lua_struct::Size},
      {nullptr, nullptr},
  };
  // As on any 5.1 library: the table becomes package.loaded.struct and the global struct.
  luaL_register(L, "struct", functions);
  return 1;
}
