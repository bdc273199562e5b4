// Opening the extra Lua libraries: which ones run at once, which wait for require.
#include "lua_host/lua_libraries.h"

#include "lua_modules/pb/lua_pb.h"
#include "lua_modules/struct/lua_struct.h"

// The Debian packages' headers declare only some of these (and luasocket.h wants a header it
// does not ship), so the openers are declared here as the libraries export them.
extern "C" {
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
}

namespace OrvoGameLuaFramework {
namespace {

// Runs an opener as Lua would call it for `require(name)` and drops its results.
void RunOpener(lua_State* L, lua_CFunction opener, const char* name) {
  lua_pushcfunction(L, opener);
  lua_pushstring(L, name);
  lua_call(L, 1, 0);
}

// package.preload[name] = opener. Stack: the preload table at `preload`.
void Preload(lua_State* L, int preload, const char* name, lua_CFunction opener) {
  lua_pushcfunction(L, opener);
  lua_setfield(L, preload, name);
}

void PushPreloadTable(lua_State* L) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_remove(L, -2);
}

// package.loaded[name] = opener's first result.
void StoreLoaded(lua_State* L, int loaded, lua_CFunction opener, const char* name) {
  lua_pushcfunction(L, opener);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  lua_setfield(L, loaded, name);
}

}  // namespace

// The openers run with lua_call: they only fail on out of memory, which the host's allocator
// turns into an abort, so nothing can jump out of here.
void OpenExtraLibraries(lua_State* L) {
  int top = lua_gettop(L);
  RunOpener(L, luaopen_pb, "pb");
  RunOpener(L, luaopen_struct, "struct");
  RunOpener(L, luaopen_lpeg, "lpeg");

  PushPreloadTable(L);
  int preload = lua_gettop(L);
  Preload(L, preload, "socket.core", luaopen_socket_core);
  Preload(L, preload, "mime.core", luaopen_mime_core);

  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  int loaded = lua_gettop(L);
  StoreLoaded(L, loaded, luaopen_cjson, "cjson");
  StoreLoaded(L, loaded, luaopen_cjson_safe, "cjson.safe");
  lua_settop(L, top);
}

void OpenLuaProtobuf(lua_State* L) { tilehaven::pb::PreloadModules(L); }

}  // namespace OrvoGameLuaFramework
