// luaopen_pb_buffer: the pb.Buffer class, a growable byte buffer scripts pack values into.
#include "lua_modules/pb/buffer_pack.h"
#include "lua_modules/pb/lua_pb.h"

namespace tilehaven::pb {

namespace {

ByteBuffer* CheckBuffer(lua_State* L, int arg) { return static_cast<ByteBuffer*>(luaL_checkudata(L, arg, kBufferType)); }

void AppendAll(lua_State* L, ByteBuffer* buffer, int first, int last) {
  for (int i = first; i <= last; ++i) {
    DataView data{nullptr, 0};
    if (!ToData(L, i, data)) {
      luaL_argerror(L, i, lua_pushfstring(L, "string/buffer/slice expected, got %s", luaL_typename(L, i)));
    }
    BufferAppend(L, buffer, data.data, data.size);
  }
}

int New(lua_State* L) {
  int arguments = lua_gettop(L);
  ByteBuffer* buffer = PushNewBuffer(L);
  AppendAll(L, buffer, 1, arguments);
  return 1;
}

// buffer(...) calls the class table, which arrives as the first argument.
int Call(lua_State* L) {
  lua_remove(L, 1);
  return New(L);
}

int Reset(lua_State* L) {
  ByteBuffer* buffer = CheckBuffer(L, 1);
  buffer->size = 0;
  AppendAll(L, buffer, 2, lua_gettop(L));
  lua_settop(L, 1);
  return 1;
}

int Delete(lua_State* L) {
  BufferFree(CheckBuffer(L, 1));
  return 0;
}

int Length(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(CheckBuffer(L, 1)->size));
  return 1;
}

int ToString(lua_State* L) {
  lua_pushfstring(L, "pb.Buffer: %p", static_cast<void*>(CheckBuffer(L, 1)));
  return 1;
}

// b:fromhex(text) appends the bytes and returns b; buffer.fromhex(text) returns them as a string.
int FromHex(lua_State* L) {
  ByteBuffer* buffer = TestBuffer(L, 1);
  int text_arg = buffer != nullptr ? 2 : 1;
  size_t length = 0;
  const char* text = luaL_checklstring(L, text_arg, &length);
  PushFromHex(L, text, length);
  if (buffer == nullptr) return 1;
  size_t size = 0;
  const char* bytes = lua_tolstring(L, -1, &size);
  BufferAppend(L, buffer, bytes, size);
  lua_settop(L, 1);
  return 1;
}

// b:pack(fmt, ...) appends and returns b; buffer.pack(fmt, ...) returns a string.
int Pack(lua_State* L) {
  ByteBuffer* buffer = TestBuffer(L, 1);
  if (buffer != nullptr) {
    PackFormat(L, buffer, 2, 3);
    lua_settop(L, 1);
    return 1;
  }
  // Packing runs no Lua code, so one scratch buffer (the upvalue) serves every call and the
  // stack keeps only the caller's arguments, which error messages number.
  auto* scratch = static_cast<ByteBuffer*>(lua_touserdata(L, lua_upvalueindex(1)));
  scratch->size = 0;
  PackFormat(L, scratch, 1, 2);
  lua_pushlstring(L, scratch->data != nullptr ? scratch->data : "", scratch->size);
  if (scratch->capacity > 65536) BufferFree(scratch);
  return 1;
}

int Collect(lua_State* L) {
  BufferFree(static_cast<ByteBuffer*>(lua_touserdata(L, 1)));
  return 0;
}

}  // namespace

}  // namespace tilehaven::pb

extern "C" int luaopen_pb_buffer(lua_State* L) {
  using namespace tilehaven::pb;
  static const luaL_Reg methods[] = {{"new", New},           {"reset", Reset},     {"delete", Delete}, {"tohex", DataToHex},
                                     {"result", DataResult}, {"fromhex", FromHex}, {"__len", Length},  {"__tostring", ToString},
                                     {"__gc", Collect},      {nullptr, nullptr}};
  luaL_newmetatable(L, kBufferType);
  for (const luaL_Reg* f = methods; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  PushNewBuffer(L);
  lua_pushcclosure(L, Pack, 1);
  lua_setfield(L, -2, "pack");
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_newtable(L);
  lua_pushcfunction(L, Call);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  return 1;
}
