// struct.pack(fmt, ...): the arguments laid out as the format says, as one string.
#include <cstddef>

#include "lua_modules/struct/struct_functions.h"
#include "lua_modules/struct/struct_layout.h"

namespace tilehaven::lua_struct {

namespace {

// Lays Lua arguments out as bytes by taking one format item at a time and appending to a Lua
// string buffer. Pack drives the loop: an item that only changes the layout is absorbed by
// Layout::Apply, and the rest get their alignment zeros and then go through PackItem, which picks
// the encoder and moves the argument index on. The writers report how many bytes they appended,
// which keeps the offset in step with the buffer so that later padding comes out right.
void AddZeros(luaL_Buffer* buffer, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) luaL_addchar(buffer, '\0');
}

void AddBytes(luaL_Buffer* buffer, const unsigned char* bytes, std::size_t count) {
  luaL_addlstring(buffer, reinterpret_cast<const char*>(bytes), count);
}

std::size_t PackInteger(lua_State* L, luaL_Buffer* buffer, const Layout& layout, const FormatItem& item, int argument) {
  const lua_Number value = luaL_checknumber(L, argument);
  IntegerImage image;
  if (!ToIntegerImage(value, image)) {
    // The message lands above the buffer's stack slots, which is harmless because luaL_argerror
    // does not return; the unset image is therefore never encoded.
    lua_pushfstring(L, "number %f has no integer representation", value);
    luaL_argerror(L, argument, lua_tostring(L, -1));
  }
  unsigned char bytes[kMaxIntegralSize];
  EncodeInteger(image, item.size, layout.littleEndian, bytes);
  AddBytes(buffer, bytes, item.size);
  return item.size;
}

std::size_t PackChars(lua_State* L, luaL_Buffer* buffer, const FormatItem& item, int argument) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(L, argument, &length);
  if (item.size == 0) {  // 'c0' writes the whole string
    luaL_addlstring(buffer, text, length);
    return length;
  }
  // A longer string is cut and a shorter one is refused, not padded: with a size of 4, "abcdef"
  // writes "abcd" and "abc" raises the error.
  luaL_argcheck(L, length >= item.size, argument, "string too short");
  luaL_addlstring(buffer, text, item.size);
  return item.size;
}

std::size_t PackZeroString(lua_State* L, luaL_Buffer* buffer, int argument) {
  std::size_t length = 0;
  const char* text = luaL_checklstring(L, argument, &length);
  luaL_addlstring(buffer, text, length);
  luaL_addchar(buffer, '\0');
  // The terminator counts too: "abc" yields 4, and an empty string yields 1.
  return length + 1;
}

// Appends one item, taking its argument if it has one; returns the bytes written.
std::size_t PackItem(lua_State* L, luaL_Buffer* buffer, const Layout& layout, const FormatItem& item, int& argument) {
  unsigned char bytes[sizeof(double)];
  switch (item.kind) {
    // Padding takes no argument, so the index stays put; the value kinds below advance it by one.
    case ItemKind::Padding: luaL_addchar(buffer, '\0'); return 1;
    case ItemKind::Integer: return PackInteger(L, buffer, layout, item, argument++);
    case ItemKind::Float:
      EncodeFloat(luaL_checknumber(L, argument++), layout.littleEndian, bytes);
      AddBytes(buffer, bytes, sizeof(float));
      return sizeof(float);
    case ItemKind::Double:
      EncodeDouble(luaL_checknumber(L, argument++), layout.littleEndian, bytes);
      AddBytes(buffer, bytes, sizeof(double));
      return sizeof(double);
    case ItemKind::Chars: return PackChars(L, buffer, item, argument++);
    case ItemKind::ZeroString: return PackZeroString(L, buffer, argument++);
    default: return 0;
  }
}

}  // namespace

int Pack(lua_State* L) {
  std::size_t formatLength = 0;
  const char* format = luaL_checklstring(L, 1, &formatLength);
  FormatReader reader({format, formatLength});
  Layout layout;
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);  // from here on the stack above the arguments belongs to the buffer
  std::size_t offset = 0;
  int argument = 2;
  FormatItem item;
  while (reader.Next(item)) {
    if (layout.Apply(item)) continue;
    std::size_t padding = 0;
    std::size_t alignment = 0;
    if (!PaddingBefore(layout, item, offset, padding, alignment)) return RaiseAlignmentError(L, item, alignment);
    AddZeros(&buffer, padding);
    // With offset 1, padding 3 and a 4-byte integer, the new offset is 1 + 3 + 4 = 8.
    offset += padding + PackItem(L, &buffer, layout, item, argument);
  }
  // Next returns false both at the end of the format and on a bad one, so only this check tells
  // them apart.
  if (reader.failed()) return RaiseFormatError(L, reader);
  luaL_pushresult(&buffer);
  return 1;
}

}  // namespace tilehaven::lua_struct
