// Format letters of buffer.pack: wire values (v d q s c #), nested lengths ( ), and proto types.
#include "lua_modules/pb/buffer_pack.h"

#include <cfloat>
#include <cmath>

#include "lua_modules/pb/schema.h"
#include "lua_modules/pb/wire.h"

namespace tilehaven::pb {

namespace {

// Turns a format string and a run of Lua stack values into bytes appended to a ByteBuffer.
// PackFormat walks the format and hands each letter to PackLetter, which tries the bracket letters
// first, then the raw wire letters, then the proto scalar letters. All of them share one Packer,
// whose next_value moves on as letters take values and whose levels array is a stack of open
// brackets. Lengths are inserted after their content is written, so no size is computed ahead. Bad
// formats and values leave through Lua errors.
constexpr int kMaxLevels = 100;

// Holds only plain values, so a Lua error can leave PackFormat at any point with nothing to clean
// up.
struct Packer {
  lua_State* L;
  ByteBuffer* out;
  int format;      // stack index of the format, for errors about it
  int next_value;  // stack index of the next value
  // Number of '(' still open; the innermost one is levels[depth - 1].
  int depth;
  size_t levels[kMaxLevels];  // where each open '(' started
};

// Reserves the longest possible varint, then gives back the unused tail: 300 encodes to two bytes,
// so the size ends up two larger.
void PutVarint(Packer& p, uint64_t value) {
  char* out = BufferExtend(p.L, p.out, kMaxVarintSize);
  p.out->size -= kMaxVarintSize - WriteVarint(out, value);
}

// Inserts at offset a varint holding the number of bytes after it.
bool InsertLength(Packer& p, size_t offset) {
  // An offset equal to the size is allowed and inserts a length of 0.
  if (offset > p.out->size) return false;
  char varint[kMaxVarintSize];
  // The length is taken before the insert, so it leaves out its own prefix: with 5 bytes and
  // offset 2, a 3 goes in at 2 and the size becomes 6.
  int n = WriteVarint(varint, p.out->size - offset);
  BufferInsert(p.L, p.out, offset, varint, static_cast<size_t>(n));
  return true;
}

const char* TypeNameOf(char letter) {
  switch (letter) {
    case 'b': return "bool";
    case 'f': return "float";
    case 'F': return "double";
    case 'i': return "int32";
    case 'j': return "sint32";
    case 'u': return "uint32";
    case 'x': return "fixed32";
    case 'y': return "sfixed32";
    case 'I': return "int64";
    case 'J': return "sint64";
    case 'U': return "uint64";
    case 'X': return "fixed64";
    case 'Y': return "sfixed64";
    default: return "string";
  }
}

[[noreturn]] void TypeError(Packer& p, char letter, int arg) {
  const char* expected = letter == 't' ? "string" : "number";
  luaL_argerror(p.L, arg, lua_pushfstring(p.L, "%s expected for type '%s', got %s", expected, TypeNameOf(letter), luaL_typename(p.L, arg)));
  __builtin_unreachable();
}

// Returns all 64 bits; the 32-bit letters cut the result themselves, so 4294967297 packs as 1
// under 'u'.
uint64_t TypedInteger(Packer& p, char letter, int arg) {
  uint64_t value = 0;
  IntegerStatus status = ToInteger(p.L, arg, value);
  // Must come before the general test, which would report a number such as 1.5 as a wrong type.
  if (status == IntegerStatus::kNoInteger) luaL_argerror(p.L, arg, "number has no integer representation");
  if (status != IntegerStatus::kOk) TypeError(p, letter, arg);
  return value;
}

double TypedNumber(Packer& p, char letter, int arg) {
  if (!lua_isnumber(p.L, arg)) TypeError(p, letter, arg);
  return lua_tonumber(p.L, arg);
}

void PutFloat(Packer& p, double value) {
  // Narrowing a finite double beyond the float range is undefined in C++, so 1e300 becomes
  // infinity first. NaN fails both comparisons and passes through.
  if (value > FLT_MAX) value = HUGE_VAL;
  if (value < -FLT_MAX) value = -HUGE_VAL;
  WriteFixed32(BufferExtend(p.L, p.out, 4), FloatBits(static_cast<float>(value)));
}

// The typed flag only selects the wording of the error; with_length decides whether the size goes
// in front.
void PutBytes(Packer& p, int arg, bool with_length, bool typed) {
  DataView data{nullptr, 0};
  if (!ToData(p.L, arg, data)) {
    if (typed) TypeError(p, 't', arg);
    luaL_argerror(p.L, arg, lua_pushfstring(p.L, "string/buffer/slice expected, got %s", luaL_typename(p.L, arg)));
  }
  if (with_length) PutVarint(p, data.size);
  BufferAppend(p.L, p.out, data.data, data.size);
}

// Letters for the proto scalar types.
bool PackTyped(Packer& p, char letter, int arg) {
  switch (letter) {
    // Follows Lua truth, so 0 packs as 1, while nil or a missing argument packs as 0 without an
    // error.
    case 'b': PutVarint(p, lua_toboolean(p.L, arg) ? 1 : 0); return true;
    case 'f': PutFloat(p, TypedNumber(p, letter, arg)); return true;
    case 'F': WriteFixed64(BufferExtend(p.L, p.out, 8), DoubleBits(TypedNumber(p, letter, arg))); return true;
    // Sign extension to 64 bits gives -1 the ten-byte varint protobuf uses for negative int32
    // values.
    case 'i': PutVarint(p, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(TypedInteger(p, letter, arg))))); return true;
    case 'j': PutVarint(p, ZigZagEncode32(static_cast<uint32_t>(TypedInteger(p, letter, arg)))); return true;
    case 'u': PutVarint(p, static_cast<uint32_t>(TypedInteger(p, letter, arg))); return true;
    case 'x':
    case 'y': WriteFixed32(BufferExtend(p.L, p.out, 4), static_cast<uint32_t>(TypedInteger(p, letter, arg))); return true;
    case 'I':
    case 'U': PutVarint(p, TypedInteger(p, letter, arg)); return true;
    case 'J': PutVarint(p, ZigZagEncode64(TypedInteger(p, letter, arg))); return true;
    case 'X':
    case 'Y': WriteFixed64(BufferExtend(p.L, p.out, 8), TypedInteger(p, letter, arg)); return true;
    case 't': PutBytes(p, arg, true, true); return true;
    default: return false;
  }
}

// Letters that take no value.
bool PackStructure(Packer& p, char letter) {
  if (letter == '(') {
    if (p.depth >= kMaxLevels) luaL_argerror(p.L, p.format, "format level overflow");
    p.levels[p.depth++] = p.out->size;
    return true;
  }
  if (letter == ')') {
    if (p.depth == 0) luaL_argerror(p.L, p.format, "unexpected ')' in format");
    // Inner brackets close first, so outer lengths count inner prefixes: "((v))" with 1 gives 01,
    // then 01 01, then 02 01 01.
    InsertLength(p, p.levels[--p.depth]);
    return true;
  }
  if (letter == 'S' || letter == 'g') {
    luaL_argerror(p.L, p.format, letter == 'S' ? "unknown type message" : "unknown type group");
  }
  return false;
}

void PackLetter(Packer& p, char letter) {
  // Runs before next_value moves, so brackets use up no argument.
  if (PackStructure(p, letter)) return;
  int arg = p.next_value++;
  switch (letter) {
    case 'v': PutVarint(p, CheckInteger(p.L, arg)); return;
    case 'd': WriteFixed32(BufferExtend(p.L, p.out, 4), static_cast<uint32_t>(CheckInteger(p.L, arg))); return;
    case 'q': WriteFixed64(BufferExtend(p.L, p.out, 8), CheckInteger(p.L, arg)); return;
    case 's': PutBytes(p, arg, true, false); return;
    case 'c': PutBytes(p, arg, false, false); return;
    case '#': {
      // Counts from the start of the whole buffer, including bytes that were there before this
      // call.
      uint64_t offset = CheckInteger(p.L, arg);
      if (!InsertLength(p, offset)) luaL_error(p.L, "encode bytes failed");
      return;
    }
    default: break;
  }
  if (!PackTyped(p, letter, arg)) {
    char text[2] = {letter, '\0'};
    luaL_argerror(p.L, p.format, lua_pushfstring(p.L, "invalid formater: '%s'", text));
  }
}

}  // namespace

void PackFormat(lua_State* L, ByteBuffer* out, int format, int first_value) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, format, &length);
  Packer p{L, out, format, first_value, 0, {}};
  // Goes by length, not by a terminator, so a zero byte inside the format is rejected as a letter.
  for (size_t i = 0; i < length; ++i) PackLetter(p, text[i]);
  // Can only be checked after the last letter; the bytes written by then stay in out.
  if (p.depth != 0) luaL_argerror(L, format, "unmatch '(' in format");
}

}  // namespace tilehaven::pb
