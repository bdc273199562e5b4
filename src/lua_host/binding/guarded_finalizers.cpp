#include "lua_host/binding/guarded_finalizers.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "lua_host/binding/lua_error.h"
#include "lua_host/binding/protected_call.h"
#include "platform/services/console_log.h"

namespace tilehaven::lua {
namespace {

// The console log's handlers may throw (the file log, when its file cannot be written); here,
// under noexcept, that would end the process, so such a failure goes to standard error instead.
void Report(const std::string& message, const std::string& traceback) noexcept {
  try {
    ConsoleLog::Exception(message, traceback);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n%s\n(not logged: %s)\n", message.c_str(), traceback.c_str(), failure.what());
  } catch (...) {
    std::fprintf(stderr, "%s\n%s\n(not logged)\n", message.c_str(), traceback.c_str());
  }
}

// Runs the script's finalizer (upvalue 1) on the stack's arguments; never raises.
void RunProtected(lua_State* L) noexcept {
  try {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    ProtectedCall(L, lua_gettop(L) - 1, 0);
  } catch (const LuaError& error) {
    Report("error in __gc metamethod: " + error.message(), error.traceback());
  } catch (...) {
    Report("error in __gc metamethod", "");
  }
}

int GuardedFinalizer(lua_State* L) {
  RunProtected(L);
  return 0;
}

// __newindex of the proxy metatables' own metatable: (metatable, key, value).
int StoreIntoProxyMetatable(lua_State* L) {
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  if (key != nullptr && std::strcmp(key, "__gc") == 0 && !lua_isnil(L, 3)) {
    lua_pushvalue(L, 3);
    lua_pushcclosure(L, GuardedFinalizer, 1);
    lua_replace(L, 3);
  }
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

// Upvalues: the standard newproxy and the guard metatable.
int GuardedNewproxy(lua_State* L) {
  bool fresh = lua_isboolean(L, 1) && lua_toboolean(L, 1);
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 1, 1);  // its argument errors are the script's own
  if (fresh && lua_getmetatable(L, -1)) {
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
  }
  return 1;
}

}  // namespace

void InstallGuardedNewproxy(lua_State* L) {
  lua_getglobal(L, "newproxy");
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, StoreIntoProxyMetatable);
  lua_setfield(L, -2, "__newindex");
  lua_pushcclosure(L, GuardedNewproxy, 2);
  lua_setglobal(L, "newproxy");
}

}  // namespace tilehaven::lua
