// Openers of our lua-protobuf compatible modules: "pb", "pb.io", "pb.conv", "pb.buffer", "pb.slice"
// and "pb.unsafe".
#pragma once

struct lua_State;

extern "C" {
int luaopen_pb(lua_State* L);
int luaopen_pb_io(lua_State* L);
int luaopen_pb_conv(lua_State* L);
int luaopen_pb_buffer(lua_State* L);
int luaopen_pb_slice(lua_State* L);
int luaopen_pb_unsafe(lua_State* L);
}

namespace tilehaven::pb {
// Puts the six openers into package.preload under their module names.
void PreloadModules(lua_State* L);
}  // namespace tilehaven::pb
