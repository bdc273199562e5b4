// The Lua globals "printError" and "printWarning": their arguments as one text, into LogUtil.
#pragma once

#include <lua.hpp>

#include <string>

namespace OrvoGameLuaFramework {

// Every value on the stack, joined by four spaces: strings and numbers as Lua writes them,
// nil, true and false by name, other values as "<type name>:0x<address in upper-case hex>".
std::string GetStringFromIntPtr(lua_State* L);

// The bodies of "printError" and "printWarning" (LogUtil.LogError / LogWarning, the text as
// it stands: no placeholders are filled). A failure is raised as a Lua error in the caller.
int PrintError(lua_State* L);
int PrintWarning(lua_State* L);

// Sets both globals.
void RegisterPrintFunctions(lua_State* L);

}  // namespace OrvoGameLuaFramework
