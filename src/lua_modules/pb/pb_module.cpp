// luaopen_pb: the "pb" module table, plus pb.tohex, pb.fromhex and pb.result.
#include "lua_modules/pb/lua_pb.h"

#include "lua_modules/pb/lua_values.h"
#include "lua_modules/pb/pb_module.h"

namespace tilehaven::pb {

namespace {

// The length is passed along with the text, so zero bytes inside the argument do not cut it short.
int FromHex(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  PushFromHex(L, text, length);
  return 1;
}

}  // namespace

// Puts the openers into package.preload, where require looks before it searches for files. Nothing
// is opened here; each opener runs when its module is first required.
void PreloadModules(lua_State* L) {
  static const luaL_Reg openers[] = {{"pb", luaopen_pb},
                                     {"pb.io", luaopen_pb_io},
                                     {"pb.conv", luaopen_pb_conv},
                                     {"pb.buffer", luaopen_pb_buffer},
                                     {"pb.slice", luaopen_pb_slice},
                                     {"pb.unsafe", luaopen_pb_unsafe}};
  int top = lua_gettop(L);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  for (const luaL_Reg& opener : openers) {
    lua_pushcfunction(L, opener.func);
    lua_setfield(L, -2, opener.name);
  }
  // Drops the package and preload tables, leaving the caller's stack as it was.
  lua_settop(L, top);
}

}  // namespace tilehaven::pb

extern "C" int luaopen_pb(lua_State* L) {
  using namespace tilehaven::pb;
  // This table must be at the top whenever a Register function is called, since each one stores
  // into index -2 after pushing a function.
  lua_newtable(L);
  RegisterSchemaFunctions(L);
  RegisterCodecFunctions(L);
  RegisterSettingFunctions(L);
  RegisterIntrospectFunctions(L);
  RegisterStateFunctions(L);
  static const luaL_Reg functions[] = {{"tohex", DataToHex}, {"fromhex", FromHex}, {"result", DataResult}, {nullptr, nullptr}};
  for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  return 1;
}
