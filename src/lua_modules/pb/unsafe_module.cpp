// luaopen_pb_unsafe: decoding and slicing by pointer and length, in a form that cannot crash.
//
// The reference module's pb.unsafe takes raw light userdata addresses, so a wrong one reads
// whatever memory it points at. Here a pointer is a `pb.Pointer` handle made by
// unsafe.touserdata: it keeps the bytes it points at alive (a copy for a Buffer, whose memory
// moves), and every length is checked against them. Scripts pass it along exactly as they would
// the reference's pointer; any other value, a real light userdata included, is refused.
#include "lua_modules/pb/lua_pb.h"
#include "lua_modules/pb/lua_values.h"
#include "lua_modules/pb/pb_module.h"

namespace tilehaven::pb {

namespace {

constexpr char kPointerType[] = "pb.Pointer";

// Bytes inside the string held at [1] of the handle's environment.
struct Pointer {
  const char* data;
  size_t size;
};

int PointerToString(lua_State* L) {
  auto* pointer = static_cast<Pointer*>(lua_touserdata(L, 1));
  lua_pushfstring(L, "pb.Pointer: %p", static_cast<const void*>(pointer->data));
  return 1;
}

const Pointer& CheckPointer(lua_State* L, int arg) {
  bool ours = false;
  if (lua_type(L, arg) == LUA_TUSERDATA && lua_getmetatable(L, arg)) {
    luaL_getmetatable(L, kPointerType);
    ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
  }
  if (!ours) {
    luaL_argerror(L, arg, lua_pushfstring(L, "pointer from unsafe.touserdata expected, got %s", luaL_typename(L, arg)));
  }
  return *static_cast<const Pointer*>(lua_touserdata(L, arg));
}

// The length argument: the pointer's whole size when absent, at most that size otherwise.
size_t CheckLength(lua_State* L, int arg, const Pointer& pointer) {
  lua_Integer length = luaL_optinteger(L, arg, static_cast<lua_Integer>(pointer.size));
  if (length < 0 || static_cast<size_t>(length) > pointer.size) {
    luaL_argerror(L, arg,
                  lua_pushfstring(L, "length %d out of range (the pointer holds %d bytes)", static_cast<int>(length),
                                  static_cast<int>(pointer.size)));
  }
  return static_cast<size_t>(length);
}

// touserdata(data): a pointer to the bytes of a string, Buffer or Slice, and their length.
int ToUserdata(lua_State* L) {
  lua_settop(L, 1);
  DataView view = CheckData(L, 1);      // pushes the string that holds the bytes
  if (lua_type(L, 2) != LUA_TSTRING) {  // an empty slice holds no string
    lua_pop(L, 1);
    lua_pushliteral(L, "");
    view = DataView{lua_tostring(L, 2), 0};
  }
  auto* pointer = static_cast<Pointer*>(lua_newuserdata(L, sizeof(Pointer)));
  *pointer = Pointer{view.data, view.size};
  luaL_getmetatable(L, kPointerType);
  lua_setmetatable(L, -2);
  lua_createtable(L, 1, 0);
  lua_pushvalue(L, 2);
  lua_rawseti(L, -2, 1);
  lua_setfenv(L, -2);
  lua_pushinteger(L, static_cast<lua_Integer>(view.size));
  return 2;
}

// decode(type, pointer [, length]): pb.decode of the bytes at the pointer.
int DecodeAt(lua_State* L) {
  lua_settop(L, 3);
  const Pointer& pointer = CheckPointer(L, 2);  // the handle on the stack keeps the bytes alive
  size_t length = CheckLength(L, 3, pointer);
  return DecodeView(L, DataView{pointer.data, length});
}

// slice(pointer [, length]): a pb.Slice over the bytes at the pointer.
int SliceAt(lua_State* L) {
  lua_settop(L, 2);
  const Pointer& pointer = CheckPointer(L, 1);
  size_t length = CheckLength(L, 2, pointer);
  lua_getfenv(L, 1);
  lua_rawgeti(L, -1, 1);
  int anchor = lua_gettop(L);
  auto start = static_cast<size_t>(pointer.data - lua_tostring(L, anchor));
  PushSliceOf(L, anchor, start, start + length);
  return 1;
}

// use("global" | "local"): schemas are never shared between Lua states here, so only the local
// state can be used; "global" answers false and changes nothing.
int Use(lua_State* L) {
  static const char* const names[] = {"global", "local", nullptr};
  lua_pushboolean(L, luaL_checkoption(L, 1, nullptr, names) == 1);
  return 1;
}

}  // namespace

}  // namespace tilehaven::pb

extern "C" int luaopen_pb_unsafe(lua_State* L) {
  using namespace tilehaven::pb;
  // unsafe.slice makes pb.Slice objects, which need their class even if pb.slice was never required.
  lua_pushcfunction(L, luaopen_pb_slice);
  lua_call(L, 0, 0);
  if (luaL_newmetatable(L, kPointerType)) {
    lua_pushcfunction(L, PointerToString);
    lua_setfield(L, -2, "__tostring");
  }
  lua_pop(L, 1);
  static const luaL_Reg functions[] = {
      {"touserdata", ToUserdata}, {"decode", DecodeAt}, {"slice", SliceAt}, {"use", Use}, {nullptr, nullptr}};
  lua_newtable(L);
  for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  return 1;
}
