// The resource manager for Lua: the module OrvoABManager and the global OrvoABConst.
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

// AssetBundleManager (the functions that exist in C++), OrvoABTools, CheckUpdateResult,
// UpdateType, the request classes with their operation records, and OrvoABConst. Needs the
// Engine table (asset and scene types) registered first.
void RegisterResourceManager(lua_State* L);

}  // namespace tilehaven::lua
