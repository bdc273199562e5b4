// The Lua libraries the host opens beyond the standard ones: struct, LPeg, LuaSocket's cores,
// lua-cjson and our lua-protobuf modules.
#pragma once

#include <lua.hpp>

namespace OrvoGameLuaFramework {

// "pb", struct and LPeg opened at once; "socket.core" and "mime.core" preloaded; "cjson" and
// "cjson.safe" stored as loaded modules. Leaves the stack as it found it.
void OpenExtraLibraries(lua_State* L);

// "pb", "pb.io", "pb.conv", "pb.buffer", "pb.slice" and "pb.unsafe" as preloads, opened on first require.
void OpenLuaProtobuf(lua_State* L);

}  // namespace OrvoGameLuaFramework
