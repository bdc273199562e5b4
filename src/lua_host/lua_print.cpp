// printError and printWarning: formatting the arguments and writing them to the file log.
#include "lua_host/lua_print.h"

#include <cstdint>
#include <cstdio>

#include "diagnostics/LogUtil.h"
#include "lua_host/binding/bound_function.h"

namespace OrvoGameLuaFramework {
namespace {

void AppendAddress(lua_State* L, int index, std::string& text) {
  auto address = reinterpret_cast<std::uintptr_t>(lua_topointer(L, index));
  if (address == 0) {
    text += "nil";
    return;
  }
  char hex[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(hex, sizeof hex, "%jX", static_cast<std::uintmax_t>(address));
  text += lua_typename(L, lua_type(L, index));
  text += ":0x";
  text += hex;
}

template <void (*Write)(std::string_view, OrvoGameLuaFramework::LogUtil::Args)>
int Print(lua_State* L) {
  int results = tilehaven::lua::Guarded(L, [L] {
    // The common call, one string, is written straight from Lua's own bytes.
    if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TSTRING) {
      std::size_t length = 0;
      const char* bytes = lua_tolstring(L, 1, &length);
      Write(std::string_view(bytes, length), {});
    } else {
      Write(GetStringFromIntPtr(L), {});
    }
    return 0;
  });
  return results >= 0 ? results : tilehaven::lua::RaiseStoredError(L);
}

}  // namespace

std::string GetStringFromIntPtr(lua_State* L) {
  std::string text;
  text.reserve(256);
  int top = lua_gettop(L);
  for (int index = 1; index <= top; ++index) {
    if (index > 1) text += "    ";
    switch (lua_type(L, index)) {
      case LUA_TSTRING:
      case LUA_TNUMBER: {
        // lua_tolstring turns a number into its text in place; a copy keeps the stack as it was.
        lua_pushvalue(L, index);
        std::size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        text.append(bytes, length);
        lua_pop(L, 1);
        break;
      }
      case LUA_TNIL:
      case LUA_TNONE: text += "nil"; break;
      case LUA_TBOOLEAN: text += lua_toboolean(L, index) ? "true" : "false"; break;
      default: AppendAddress(L, index, text);
    }
  }
  return text;
}

int PrintError(lua_State* L) { return Print<&LogUtil::LogError>(L); }
int PrintWarning(lua_State* L) { return Print<&LogUtil::LogWarning>(L); }

void RegisterPrintFunctions(lua_State* L) {
  lua_pushcfunction(L, PrintError);
  lua_setglobal(L, "printError");
  lua_pushcfunction(L, PrintWarning);
  lua_setglobal(L, "printWarning");
}

}  // namespace OrvoGameLuaFramework
