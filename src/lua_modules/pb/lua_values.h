// Values shared by the pb modules: byte buffers, slices, "data" arguments and 64-bit integers.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "lua_modules/pb/pb_state.h"

namespace tilehaven::pb {

inline constexpr char kBufferType[] = "pb.Buffer";
inline constexpr char kSliceType[] = "pb.Slice";

// The content of a pb.Buffer userdata; plain malloc'd memory, freed by the userdata's __gc, so
// a Lua error raised half-way through writing leaks nothing.
struct ByteBuffer {
  char* data;
  size_t size;
  size_t capacity;
};

// Grows size by n and returns the n new bytes; raises a Lua error when memory runs out.
char* BufferGrow(lua_State* L, ByteBuffer* buffer, size_t n);
inline char* BufferExtend(lua_State* L, ByteBuffer* buffer, size_t n) {
  if (n <= buffer->capacity - buffer->size) {
    char* out = buffer->data + buffer->size;
    buffer->size += n;
    return out;
  }
  return BufferGrow(L, buffer, n);
}
// Appends n bytes, which may lie inside the buffer itself.
void BufferAppend(lua_State* L, ByteBuffer* buffer, const char* bytes, size_t n);
// Inserts n bytes at position at (at <= size).
void BufferInsert(lua_State* L, ByteBuffer* buffer, size_t at, const char* bytes, size_t n);
void BufferFree(ByteBuffer* buffer);

// Pushes a new, empty pb.Buffer.
ByteBuffer* PushNewBuffer(lua_State* L);
ByteBuffer* TestBuffer(lua_State* L, int index);

// One view of a slice: offsets into the slice's data, end exclusive.
struct SliceView {
  size_t start;
  size_t end;
  size_t cursor;
};

// A pb.Slice: a stack of views over an immutable Lua string kept in its environment table.
struct Slice {
  const char* data;
  size_t size;
  SliceView* levels;  // malloc'd; levels[depth - 1] is the current view
  int depth;
  int capacity;
  SliceView initial;  // the view given at creation, restored when every level is left
};

Slice* TestSlice(lua_State* L, int index);
// Pushes a new pb.Slice viewing bytes [from, to) of the string at the absolute stack index
// string_index, which it keeps alive. Needs the pb.Slice class (luaopen_pb_slice) in place.
Slice* PushSliceOf(lua_State* L, int string_index, size_t from, size_t to);

struct DataView {
  const char* data;
  size_t size;
};

// Reads a string, Buffer or Slice (its unread bytes) without pushing anything; the bytes are
// only valid until the next call into Lua.
bool ToData(lua_State* L, int index, DataView& out);
// Like ToData but raises the argument error for other types, and pushes a string that keeps the
// bytes alive (a copy for a Buffer, whose memory scripts may change).
DataView CheckData(lua_State* L, int arg);

enum class IntegerStatus { kOk, kBadType, kBadFormat, kNoInteger };

// A number (fraction dropped) or an integer text as described in integer_text.h; numeric texts
// that only Lua understands ("1e3") are converted through a double.
IntegerStatus ToInteger(lua_State* L, int index, uint64_t& out);
// ToInteger raising "number/string expected, got T", "integer format error: 'S'" or
// "number has no integer representation" as an error of argument arg.
uint64_t CheckInteger(lua_State* L, int arg);

// Pushes a 64-bit integer according to the int64 mode: a number, or "#..." text when the mode
// asks for text and the value lies outside [INT_MIN, UINT32_MAX].
void PushInteger(lua_State* L, uint64_t value, bool is_unsigned, Int64Mode mode);
Int64Mode CurrentInt64Mode(lua_State* L);

// Resolves the 1-based, inclusive, negative-from-the-end range arguments i and j (defaults 1 and
// -1) over length bytes into [from, to) offsets.
void CheckRange(lua_State* L, int i_arg, size_t length, size_t& from, size_t& to);

// Uppercase hex pairs separated by spaces.
void PushHex(lua_State* L, const char* bytes, size_t n);
// Decodes pairs of hex digits, ignoring anything else, into a new string.
void PushFromHex(lua_State* L, const char* text, size_t n);

// tohex(data [, i [, j]]) and result(data [, i [, j]]): the range of a string or buffer as hex
// pairs, or as a string. Shared by pb and pb.buffer.
int DataToHex(lua_State* L);
int DataResult(lua_State* L);

}  // namespace tilehaven::pb
