// The start-up classes for Lua: AppChannel, AppConfig, DeviceInfoUtil and StartUpPanel.
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterStartup(lua_State* L);

}  // namespace tilehaven::lua
