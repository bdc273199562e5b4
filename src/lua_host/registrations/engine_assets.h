// The asset type a Lua type object stands for (the classes: RegisterEngineAssets).
#pragma once

#include <lua.hpp>

#include "lua_host/binding/lua_value.h"
#include "platform/bundle/asset.h"

namespace tilehaven::lua {

// The AssetType of a registered asset class; any other class is a ScriptError naming it.
AssetType AssetTypeOfClass(const LuaClass& type);

}  // namespace tilehaven::lua
