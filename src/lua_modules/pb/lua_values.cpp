// Byte buffers, data arguments, integer arguments and hex text shared by the pb modules.
#include "lua_modules/pb/lua_values.h"

#include <cstdlib>
#include <cstring>

#include "lua_modules/pb/integer_text.h"

namespace tilehaven::pb {

// ---- byte buffers ----

char* BufferGrow(lua_State* L, ByteBuffer* buffer, size_t n) {
  // Written as a subtraction because size + n could overflow; size never exceeds capacity.
  if (n > buffer->capacity - buffer->size) {
    // Keeps size + n within SIZE_MAX / 2, so the doubling below cannot wrap. With size 60,
    // capacity 64 and n 100, capacity goes 64, 128, 256.
    if (n > SIZE_MAX / 2 - buffer->size) luaL_error(L, "not enough memory");
    size_t capacity = buffer->capacity < 64 ? 64 : buffer->capacity;
    while (capacity < buffer->size + n) capacity *= 2;
    // The result stays in a local until checked: when realloc fails, the old block is still owned
    // by the buffer and gets freed with it.
    auto* data = static_cast<char*>(std::realloc(buffer->data, capacity));
    if (data == nullptr) luaL_error(L, "not enough memory");
    buffer->data = data;
    buffer->capacity = capacity;
  }
  char* out = buffer->data + buffer->size;
  buffer->size += n;
  return out;
}

void BufferAppend(lua_State* L, ByteBuffer* buffer, const char* bytes, size_t n) {
  // Also keeps null pointers of a never-filled buffer away from memmove.
  if (n == 0) return;
  // Appending a buffer to itself: the source moves when the buffer grows.
  bool inside = buffer->data != nullptr && bytes >= buffer->data && bytes < buffer->data + buffer->size;
  // Remembered as an offset because the extension below may move the block and leave bytes
  // dangling.
  size_t offset = inside ? static_cast<size_t>(bytes - buffer->data) : 0;
  char* out = BufferExtend(L, buffer, n);
  std::memmove(out, inside ? buffer->data + offset : bytes, n);
}

// Here bytes must lie outside the buffer, since growth and the tail shift can move its content.
// Inserting 2 bytes at 1 into "abcd" moves the 3-byte tail from offset 1 to 3, then fills offsets
// 1 and 2.
void BufferInsert(lua_State* L, ByteBuffer* buffer, size_t at, const char* bytes, size_t n) {
  size_t tail = buffer->size - at;
  BufferExtend(L, buffer, n);
  std::memmove(buffer->data + at + n, buffer->data + at, tail);
  std::memcpy(buffer->data + at, bytes, n);
}

// Resetting the fields makes a second call harmless and leaves an empty buffer that can grow
// again.
void BufferFree(ByteBuffer* buffer) {
  std::free(buffer->data);
  *buffer = ByteBuffer{nullptr, 0, 0};
}

namespace {

int CollectBuffer(lua_State* L) {
  BufferFree(static_cast<ByteBuffer*>(lua_touserdata(L, 1)));
  return 0;
}

// Compares metatables by identity and leaves the stack as it was. If the class is not registered
// yet, the lookup pushes nil and the test is false.
bool HasMetatable(lua_State* L, int index, const char* name) {
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
  luaL_getmetatable(L, name);
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

}  // namespace

ByteBuffer* PushNewBuffer(lua_State* L) {
  auto* buffer = static_cast<ByteBuffer*>(lua_newuserdata(L, sizeof(ByteBuffer)));
  *buffer = ByteBuffer{nullptr, 0, 0};
  // Pushes the metatable whether or not it existed; the result is nonzero only on first creation,
  // so __gc is installed once.
  if (luaL_newmetatable(L, kBufferType)) {
    // pb.buffer fills in the methods; the collector must exist even if it was never required.
    lua_pushcfunction(L, CollectBuffer);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  return buffer;
}

ByteBuffer* TestBuffer(lua_State* L, int index) {
  return HasMetatable(L, index, kBufferType) ? static_cast<ByteBuffer*>(lua_touserdata(L, index)) : nullptr;
}

Slice* TestSlice(lua_State* L, int index) {
  return HasMetatable(L, index, kSliceType) ? static_cast<Slice*>(lua_touserdata(L, index)) : nullptr;
}

// ---- data arguments ----

bool ToData(lua_State* L, int index, DataView& out) {
  // Tests the exact type because lua_isstring would also accept numbers, which lua_tolstring
  // converts in place.
  if (lua_type(L, index) == LUA_TSTRING) {
    out.data = lua_tolstring(L, index, &out.size);
    return true;
  }
  if (ByteBuffer* buffer = TestBuffer(L, index)) {
    out = DataView{buffer->data != nullptr ? buffer->data : "", buffer->size};
    return true;
  }
  if (Slice* slice = TestSlice(L, index)) {
    // Needs depth of at least 1. A view with cursor 4 and end 10 gives 6 bytes.
    const SliceView& view = slice->levels[slice->depth - 1];
    out = DataView{slice->data + view.cursor, view.end - view.cursor};
    return true;
  }
  return false;
}

DataView CheckData(lua_State* L, int arg) {
  DataView view{nullptr, 0};
  if (!ToData(L, arg, view)) {
    luaL_argerror(L, arg, lua_pushfstring(L, "string/buffer/slice expected, got %s", luaL_typename(L, arg)));
  }
  // Each branch leaves exactly one string on the stack; the view is valid while the caller keeps
  // it there.
  if (lua_type(L, arg) == LUA_TSTRING) {
    lua_pushvalue(L, arg);
  } else if (TestBuffer(L, arg) != nullptr) {
    lua_pushlstring(L, view.data, view.size);
    // Points the view at the copy, so later growth of the Buffer cannot invalidate it.
    view.data = lua_tostring(L, -1);
  } else {
    lua_getfenv(L, arg);  // the slice's environment holds its string at [1]
    lua_rawgeti(L, -1, 1);
    lua_remove(L, -2);
  }
  return view;
}

// ---- integers ----

IntegerStatus ToInteger(lua_State* L, int index, uint64_t& out) {
  int type = lua_type(L, index);
  if (type == LUA_TNUMBER) {
    return NumberToInteger(lua_tonumber(L, index), out) ? IntegerStatus::kOk : IntegerStatus::kNoInteger;
  }
  if (type != LUA_TSTRING) return IntegerStatus::kBadType;
  size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  // Tried before any double conversion to keep all 64 bits: "9007199254740993" (2^53 + 1) would
  // come back from a double as ...992.
  if (ParseIntegerText(text, length, out)) return IntegerStatus::kOk;
  if (!lua_isnumber(L, index)) return IntegerStatus::kBadFormat;
  return NumberToInteger(lua_tonumber(L, index), out) ? IntegerStatus::kOk : IntegerStatus::kNoInteger;
}

uint64_t CheckInteger(lua_State* L, int arg) {
  uint64_t value = 0;
  switch (ToInteger(L, arg, value)) {
    case IntegerStatus::kOk: return value;
    // luaL_argerror never returns; the return only satisfies the function's result type.
    case IntegerStatus::kBadType: return luaL_argerror(L, arg, lua_pushfstring(L, "number/string expected, got %s", luaL_typename(L, arg)));
    case IntegerStatus::kBadFormat: return luaL_argerror(L, arg, lua_pushfstring(L, "integer format error: '%s'", lua_tostring(L, arg)));
    case IntegerStatus::kNoInteger: break;
  }
  return luaL_argerror(L, arg, "number has no integer representation");
}

void PushInteger(lua_State* L, uint64_t value, bool is_unsigned, Int64Mode mode) {
  auto as_signed = static_cast<int64_t>(value);
  // The signed window reaches up to UINT32_MAX, so 4294967295 stays a number in every mode while
  // 4294967296 becomes "#4294967296" in decimal text mode.
  bool small = is_unsigned ? value <= UINT32_MAX : as_signed >= INT32_MIN && as_signed <= int64_t(UINT32_MAX);
  if (mode == Int64Mode::kNumber || small) {
    // Lua 5.1 numbers are doubles; the signed reading lets -1 round-trip through uint64 fields.
    lua_pushnumber(L, static_cast<lua_Number>(as_signed));
    return;
  }
  char text[24];
  size_t length = FormatIntegerText(value, is_unsigned, mode == Int64Mode::kHexString, text);
  lua_pushlstring(L, text, length);
}

Int64Mode CurrentInt64Mode(lua_State* L) {
  State* state = PushState(L);
  Int64Mode mode = state->options.int64;
  lua_pop(L, 1);
  return mode;
}

// ---- ranges and hex ----

void CheckRange(lua_State* L, int i_arg, size_t length, size_t& from, size_t& to) {
  auto len = static_cast<lua_Integer>(length);
  lua_Integer i = luaL_optinteger(L, i_arg, 1);
  lua_Integer j = luaL_optinteger(L, i_arg + 1, -1);
  // Counts from the end: with length 5, i = -3 becomes 3 and j = -1 becomes 5, giving offsets [2,
  // 5).
  if (i < 0) i += len + 1;
  if (j < 0) j += len + 1;
  if (i < 1) i = 1;
  if (j > len) j = len;
  from = static_cast<size_t>(i - 1);
  // A reversed range collapses to an empty one: i = 4, j = 2 gives from = to = 3.
  to = j >= i ? static_cast<size_t>(j) : from;
}

void PushHex(lua_State* L, const char* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  luaL_Buffer out;
  luaL_buffinit(L, &out);
  for (size_t i = 0; i < n; ++i) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and index outside digits.
    auto byte = static_cast<uint8_t>(bytes[i]);
    if (i > 0) luaL_addchar(&out, ' ');
    luaL_addchar(&out, digits[byte >> 4]);
    luaL_addchar(&out, digits[byte & 15]);
  }
  luaL_pushresult(&out);
}

void PushFromHex(lua_State* L, const char* text, size_t n) {
  luaL_Buffer out;
  luaL_buffinit(L, &out);
  // Holds the first digit of a pair, or -1 between pairs. Skipped characters do not reset it, so
  // "4 1" decodes to one byte, 0x41, and a lone last digit is dropped.
  int high = -1;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      luaL_addchar(&out, static_cast<char>(high << 4 | digit));
      high = -1;
    }
  }
  luaL_pushresult(&out);
}

int DataToHex(lua_State* L) {
  // Pads missing range arguments with nil so their defaults apply, and puts the string CheckData
  // pushes at index 4, where it cannot be taken for i or j.
  lua_settop(L, 3);
  DataView data = CheckData(L, 1);
  size_t from = 0, to = 0;
  CheckRange(L, 2, data.size, from, to);
  PushHex(L, data.data + from, to - from);
  return 1;
}

int DataResult(lua_State* L) {
  lua_settop(L, 3);
  DataView data = CheckData(L, 1);
  size_t from = 0, to = 0;
  CheckRange(L, 2, data.size, from, to);
  // The anchor string from CheckData is still on the stack, so the source bytes stay valid during
  // the copy.
  lua_pushlstring(L, data.data + from, to - from);
  return 1;
}

}  // namespace tilehaven::pb
