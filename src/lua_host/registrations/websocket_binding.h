// Registration of the game-server connections: OrvoGameLuaFramework.WebSocketManager,
// .Connection and .ConnectionStatus (needs Engine.Component: register the Engine table first).
#pragma once

#include <lua.hpp>

namespace tilehaven::lua {

void RegisterWebSocket(lua_State* L);

}  // namespace tilehaven::lua
