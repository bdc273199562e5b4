// luaopen_pb_slice: the pb.Slice class, a cursor with a stack of views over immutable bytes.
#include <cstdlib>

#include "lua_modules/pb/lua_pb.h"
#include "lua_modules/pb/slice_unpack.h"
#include "lua_modules/pb/wire.h"

namespace tilehaven::pb {

namespace {

Slice* CheckSlice(lua_State* L, int arg) { return static_cast<Slice*>(luaL_checkudata(L, arg, kSliceType)); }

SliceView& Current(Slice* slice) { return slice->levels[slice->depth - 1]; }

void PushLevel(lua_State* L, Slice* slice, SliceView view) {
  if (slice->depth == slice->capacity) {
    int capacity = slice->capacity < 8 ? 8 : slice->capacity * 2;
    auto* levels = static_cast<SliceView*>(std::realloc(slice->levels, sizeof(SliceView) * size_t(capacity)));
    if (levels == nullptr) luaL_error(L, "not enough memory");
    slice->levels = levels;
    slice->capacity = capacity;
  }
  slice->levels[slice->depth++] = view;
}

// Points the slice at data (a string, Buffer or Slice at stack index data_arg) limited by the
// range arguments that follow it, anchoring the bytes in the slice's environment.
void Assign(lua_State* L, Slice* slice, int slice_index, int data_arg) {
  if (lua_isnoneornil(L, data_arg)) {
    slice->data = "";
    slice->size = 0;
    slice->initial = SliceView{0, 0, 0};
    lua_pushnil(L);
  } else {
    DataView view = CheckData(L, data_arg);  // pushes the anchoring string
    if (lua_type(L, -1) != LUA_TSTRING) {    // an empty slice has no string
      lua_pop(L, 1);
      lua_pushliteral(L, "");
      view = DataView{lua_tostring(L, -1), 0};
    }
    size_t anchor_size = 0;
    const char* anchor = lua_tolstring(L, -1, &anchor_size);
    size_t offset = static_cast<size_t>(view.data - anchor);
    size_t from = 0, to = 0;
    CheckRange(L, data_arg + 1, view.size, from, to);
    slice->data = anchor;
    slice->size = anchor_size;
    slice->initial = SliceView{offset + from, offset + to, offset + from};
  }
  slice->depth = 0;
  lua_getfenv(L, slice_index);
  lua_insert(L, -2);
  lua_rawseti(L, -2, 1);
  lua_pop(L, 1);
  PushLevel(L, slice, slice->initial);
}

Slice* PushNewSlice(lua_State* L) {
  auto* slice = static_cast<Slice*>(lua_newuserdata(L, sizeof(Slice)));
  *slice = Slice{"", 0, nullptr, 0, 0, SliceView{0, 0, 0}};
  luaL_getmetatable(L, kSliceType);
  lua_setmetatable(L, -2);
  lua_createtable(L, 1, 0);
  lua_setfenv(L, -2);
  return slice;
}

int New(lua_State* L) {
  lua_settop(L, 3);
  Slice* slice = PushNewSlice(L);
  Assign(L, slice, 4, 1);
  lua_settop(L, 4);
  return 1;
}

int Call(lua_State* L) {
  lua_remove(L, 1);
  return New(L);
}

int Reset(lua_State* L) {
  lua_settop(L, 4);
  Assign(L, CheckSlice(L, 1), 1, 2);
  lua_settop(L, 1);
  return 1;
}

int Delete(lua_State* L) {
  lua_settop(L, 1);
  Assign(L, CheckSlice(L, 1), 1, 2);
  return 0;
}

int Collect(lua_State* L) {
  auto* slice = static_cast<Slice*>(lua_touserdata(L, 1));
  std::free(slice->levels);
  slice->levels = nullptr;
  slice->depth = slice->capacity = 0;
  return 0;
}

int Length(lua_State* L) {
  const SliceView& view = Current(CheckSlice(L, 1));
  lua_pushinteger(L, static_cast<lua_Integer>(view.end - view.cursor));
  return 1;
}

int ToString(lua_State* L) {
  lua_pushfstring(L, "pb.Slice: %p", static_cast<void*>(CheckSlice(L, 1)));
  return 1;
}

// s:level() gives the depth; s:level(n) gives cursor, start and end of level n, 1-based.
int Level(lua_State* L) {
  Slice* slice = CheckSlice(L, 1);
  if (lua_isnoneornil(L, 2)) {
    lua_pushinteger(L, slice->depth);
    return 1;
  }
  lua_Integer n = luaL_checkinteger(L, 2);
  if (n < 0) n += slice->depth + 1;
  if (n < 1 || n > slice->depth) return 0;
  const SliceView& view = slice->levels[n - 1];
  lua_pushinteger(L, static_cast<lua_Integer>(view.cursor) + 1);
  lua_pushinteger(L, static_cast<lua_Integer>(view.start) + 1);
  lua_pushinteger(L, static_cast<lua_Integer>(view.end));
  return 3;
}

// s:enter() enters the length-delimited value at the cursor; s:enter(i [, j]) a sub-range.
int Enter(lua_State* L) {
  lua_settop(L, 3);
  Slice* slice = CheckSlice(L, 1);
  SliceView& view = Current(slice);
  SliceView next{};
  if (lua_isnil(L, 2)) {
    const char* p = slice->data + view.cursor;
    const char* end = slice->data + view.end;
    uint64_t length = 0;
    if (!ReadVarint(p, end, length) || length > uint64_t(end - p)) {
      return luaL_error(L, "bytes wireformat expected at offset %d", static_cast<int>(view.cursor - view.start + 1));
    }
    size_t start = static_cast<size_t>(p - slice->data);
    view.cursor = start + length;
    next = SliceView{start, start + length, start};
  } else {
    size_t from = 0, to = 0;
    CheckRange(L, 2, view.end - view.start, from, to);
    next = SliceView{view.start + from, view.start + to, view.start + from};
  }
  PushLevel(L, slice, next);
  lua_settop(L, 1);
  return 1;
}

int Leave(lua_State* L) {
  Slice* slice = CheckSlice(L, 1);
  lua_Integer n = luaL_optinteger(L, 2, 1);
  if (n > slice->depth) return luaL_error(L, "level (%d) exceed max level %d", static_cast<int>(n), slice->depth);
  if (n > 0) slice->depth -= static_cast<int>(n);
  if (slice->depth == 0) PushLevel(L, slice, slice->initial);  // every level left: start over
  lua_settop(L, 1);
  lua_pushinteger(L, slice->depth);
  return 2;
}

// s:unpack(fmt, ...) reads from the slice and moves it; slice.unpack(data, fmt, ...) reads a
// string or Buffer from its start.
int Unpack(lua_State* L) {
  int top = lua_gettop(L);
  if (Slice* slice = TestSlice(L, 1)) {
    CheckData(L, 1);  // anchors the slice's string for the whole call
    SliceView view = Current(slice);
    const char* data = slice->data;
    int depth = slice->depth;
    int count = UnpackFormat(L, data, view, 2, 3, top);
    // Lua code run by the collector may have reset the slice meanwhile; then the view is stale.
    if (slice->data == data && slice->depth == depth) Current(slice) = view;
    return count;
  }
  DataView data = CheckData(L, 1);  // a Buffer is read from a copy its owner cannot change
  SliceView view{0, data.size, 0};
  return UnpackFormat(L, data.data, view, 2, 3, top);
}

// tohex and result work on the unread bytes of the current view.
int UnreadRange(lua_State* L, bool hex) {
  lua_settop(L, 3);
  Slice* slice = CheckSlice(L, 1);
  const SliceView& view = Current(slice);
  size_t from = 0, to = 0;
  CheckRange(L, 2, view.end - view.cursor, from, to);
  const char* bytes = slice->data + view.cursor + from;
  if (hex) {
    PushHex(L, bytes, to - from);
  } else {
    lua_pushlstring(L, bytes, to - from);
  }
  return 1;
}

int ToHex(lua_State* L) { return UnreadRange(L, true); }
int Result(lua_State* L) { return UnreadRange(L, false); }

}  // namespace

Slice* PushSliceOf(lua_State* L, int string_index, size_t from, size_t to) {
  Slice* slice = PushNewSlice(L);
  size_t size = 0;
  slice->data = lua_tolstring(L, string_index, &size);
  slice->size = size;
  slice->initial = SliceView{from, to, from};
  lua_getfenv(L, -1);
  lua_pushvalue(L, string_index);
  lua_rawseti(L, -2, 1);
  lua_pop(L, 1);
  PushLevel(L, slice, slice->initial);
  return slice;
}

}  // namespace tilehaven::pb

extern "C" int luaopen_pb_slice(lua_State* L) {
  using namespace tilehaven::pb;
  static const luaL_Reg methods[] = {{"new", New},       {"reset", Reset},  {"delete", Delete},       {"level", Level},
                                     {"enter", Enter},   {"leave", Leave},  {"unpack", Unpack},       {"tohex", ToHex},
                                     {"result", Result}, {"__len", Length}, {"__tostring", ToString}, {"__gc", Collect},
                                     {nullptr, nullptr}};
  luaL_newmetatable(L, kSliceType);
  for (const luaL_Reg* f = methods; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_newtable(L);
  lua_pushcfunction(L, Call);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  return 1;
}
