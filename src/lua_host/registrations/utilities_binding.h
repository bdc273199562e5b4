// The UI, text and audio utilities for Lua: AudioPlayer, StringTool, Vector2Tool, EasingTool,
// UITool, ChartTool, and the two operations added to engine types (SetLayer, SetTextWithEllipsis).
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterUtilities(lua_State* L);

}  // namespace tilehaven::lua
