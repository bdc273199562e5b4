// struct.unpack(fmt, s [, i]): the values the format describes in s from position i, then the
// position after the last byte read.
//
// Offsets used for alignment count from the start of s, not from i. Every read is checked
// against the end of s first; the position never passes #s + 1.
#include <cstddef>
#include <cstring>

#include "lua_modules/struct/struct_functions.h"
#include "lua_modules/struct/struct_layout.h"

namespace tilehaven::lua_struct {

namespace {

struct Data {
  const unsigned char* bytes;
  std::size_t length;
  std::size_t position;  // 0-based, at most length
};

// Raises "data string too short" unless `count` more bytes are there.
void Require(lua_State* L, const Data& data, std::size_t count) {
  luaL_argcheck(L, count <= data.length - data.position, 2, "data string too short");
}

void PushBytes(lua_State* L, Data& data, std::size_t count, int& results) {
  Require(L, data, count);
  lua_pushlstring(L, reinterpret_cast<const char*>(data.bytes + data.position), count);
  data.position += count;
  ++results;
}

// 'c0' takes its length from the value just unpacked, which it replaces.
std::size_t TakePreviousSize(lua_State* L, const Data& data, int& results) {
  if (results == 0 || !lua_isnumber(L, -1)) luaL_argerror(L, 1, "format 'c0' needs a previous size");
  const lua_Number size = lua_tonumber(L, -1);
  if (!(size >= 0)) {  // NaN too
    lua_pushfstring(L, "invalid size %f for format 'c0'", size);
    luaL_argerror(L, 2, lua_tostring(L, -1));
  }
  // Checked before the conversion, which is only defined for sizes that fit.
  luaL_argcheck(L, size <= static_cast<lua_Number>(data.length - data.position), 2, "data string too short");
  lua_pop(L, 1);
  --results;
  return static_cast<std::size_t>(size);
}

void UnpackZeroString(lua_State* L, Data& data, int& results) {
  const void* end = std::memchr(data.bytes + data.position, 0, data.length - data.position);
  luaL_argcheck(L, end != nullptr, 2, "unfinished string in data");
  const auto length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - (data.bytes + data.position));
  PushBytes(L, data, length, results);
  ++data.position;  // the terminating zero
}

void UnpackNumber(lua_State* L, Data& data, const Layout& layout, const FormatItem& item, int& results) {
  const unsigned char* in = data.bytes + data.position;
  switch (item.kind) {
    case ItemKind::Integer: lua_pushnumber(L, DecodeInteger(in, item.size, item.isSigned, layout.littleEndian)); break;
    case ItemKind::Float: lua_pushnumber(L, DecodeFloat(in, layout.littleEndian)); break;
    default: lua_pushnumber(L, DecodeDouble(in, layout.littleEndian)); break;
  }
  data.position += item.size;
  ++results;
}

void UnpackItem(lua_State* L, Data& data, const Layout& layout, const FormatItem& item, int& results) {
  std::size_t padding = 0;
  std::size_t alignment = 0;
  if (!PaddingBefore(layout, item, data.position, padding, alignment)) RaiseAlignmentError(L, item, alignment);
  switch (item.kind) {
    case ItemKind::Padding:
      Require(L, data, 1);
      ++data.position;
      return;
    case ItemKind::Integer:
    case ItemKind::Float:
    case ItemKind::Double:
      Require(L, data, padding + item.size);
      data.position += padding;
      UnpackNumber(L, data, layout, item, results);
      return;
    case ItemKind::Chars: PushBytes(L, data, item.size != 0 ? item.size : TakePreviousSize(L, data, results), results); return;
    case ItemKind::ZeroString: UnpackZeroString(L, data, results); return;
    default: return;
  }
}

}  // namespace

int Unpack(lua_State* L) {
  std::size_t formatLength = 0;
  const char* format = luaL_checklstring(L, 1, &formatLength);
  std::size_t length = 0;
  const char* bytes = luaL_checklstring(L, 2, &length);
  const lua_Number init = luaL_optnumber(L, 3, 1);
  luaL_argcheck(L, init >= 1 && init <= static_cast<lua_Number>(length) + 1, 3, "initial position out of string");
  Data data{reinterpret_cast<const unsigned char*>(bytes), length, static_cast<std::size_t>(init) - 1};
  FormatReader reader({format, formatLength});
  Layout layout;
  int results = 0;
  FormatItem item;
  while (reader.Next(item)) {
    if (layout.Apply(item)) continue;
    luaL_checkstack(L, 2, "too many results");  // this item's value and the final position
    UnpackItem(L, data, layout, item, results);
  }
  if (reader.failed()) return RaiseFormatError(L, reader);
  lua_pushnumber(L, static_cast<lua_Number>(data.position) + 1);
  return results + 1;
}

}  // namespace tilehaven::lua_struct
