// Format letters of slice.unpack: wire values, proto types, and cursor moves (@ * +).
#include "lua_modules/pb/slice_unpack.h"

#include <cstring>

#include "lua_modules/pb/wire.h"

namespace tilehaven::pb {

namespace {

// Turns a format string into Lua values by reading a view of a byte buffer, one letter at a time.
// UnpackFormat offers each letter to MoveCursor first and, while bytes remain, to PushValue, whose
// helpers read at the cursor and move it only once a value has been read whole. All of them share
// one Unpacker; its view is a reference to the caller's, so cursor moves outlast the call, even
// when a later letter raises an error. Those errors are Lua errors that do not return, so the
// struct holds only plain values and borrowed pointers.
struct Unpacker {
  lua_State* L;
  const char* data;
  SliceView& view;
  int format;
  int next_arg;
  int last_arg;
  Int64Mode mode;
};

// Offsets in messages and '@' count from the start of the current view.
long long Position(const Unpacker& u, size_t offset) { return static_cast<long long>(offset - u.view.start) + 1; }

// The view's offsets count from data, not from view.start; only positions shown to scripts are
// relative to the view.
const char* Cursor(const Unpacker& u) { return u.data + u.view.cursor; }
const char* End(const Unpacker& u) { return u.data + u.view.end; }

void Advance(Unpacker& u, const char* p) { u.view.cursor = static_cast<size_t>(p - u.data); }

// Reads one value with `read` at the cursor and moves past it; a value that does not fit is an
// error naming its kind.
template <class T, bool (*read)(const char*&, const char*, T&)>
T Take(Unpacker& u, const char* kind) {
  // Reading goes through a local copy, so on failure the cursor still marks the start of the
  // value, which is the offset the message reports.
  const char* p = Cursor(u);
  T value = 0;
  if (!read(p, End(u), value)) {
    luaL_error(u.L, "invalid %s value at offset %d", kind, static_cast<int>(Position(u, u.view.cursor)));
  }
  Advance(u, p);
  return value;
}

uint64_t TakeVarint(Unpacker& u) { return Take<uint64_t, ReadVarint>(u, "varint"); }
uint32_t TakeFixed32(Unpacker& u) { return Take<uint32_t, ReadFixed32>(u, "fixed32"); }
uint64_t TakeFixed64(Unpacker& u) { return Take<uint64_t, ReadFixed64>(u, "fixed64"); }

void PushBytes(Unpacker& u) {
  const char* p = Cursor(u);
  uint64_t length = 0;
  // The length is compared with what is left after its own prefix, because ReadVarint has already
  // moved p. Comparing it with the remainder, rather than adding it to p, keeps a huge length from
  // overflowing the pointer.
  if (!ReadVarint(p, End(u), length) || length > uint64_t(End(u) - p)) {
    luaL_error(u.L, "invalid bytes value at offset %d", static_cast<int>(Position(u, u.view.cursor)));
  }
  lua_pushlstring(u.L, p, static_cast<size_t>(length));
  Advance(u, p + length);
}

// Arguments are used up in format order, one for each 'c', '*' or '+' that is carried out.
lua_Integer TakeArgument(Unpacker& u) {
  if (u.next_arg > u.last_arg) luaL_error(u.L, "format argument exceed");
  return luaL_checkinteger(u.L, u.next_arg++);
}

void PushRaw(Unpacker& u) {
  lua_Integer count = TakeArgument(u);
  // The sign is tested before the cast, which would turn a negative count into a huge one.
  if (count < 0 || static_cast<uint64_t>(count) > u.view.end - u.view.cursor) {
    luaL_error(u.L, "invalid sub string at offset %d", static_cast<int>(Position(u, u.view.cursor)));
  }
  lua_pushlstring(u.L, Cursor(u), static_cast<size_t>(count));
  u.view.cursor += static_cast<size_t>(count);
}

// Letters that move the cursor; they work even when the view is used up.
bool MoveCursor(Unpacker& u, char letter) {
  auto length = static_cast<lua_Integer>(u.view.end - u.view.start);
  // Positions are 1-based: 1 is the first byte and length + 1 is just past the last, where the
  // view is used up.
  lua_Integer position = static_cast<lua_Integer>(u.view.cursor - u.view.start) + 1;
  if (letter == '@') {
    lua_pushinteger(u.L, position);
    return true;
  }
  if (letter != '*' && letter != '+') return false;
  lua_Integer target = TakeArgument(u);
  // Clamp before adding so that huge arguments cannot overflow.
  if (target > length + 1) target = length + 1;
  // The lower bound still lets any relative move reach the start: with length 10 and position 4,
  // '+' with -100 becomes -11, then -7, and ends at 1.
  if (target < -(length + 1)) target = -(length + 1);
  // Negative absolute positions count from the end: with length 10, -1 becomes 10, the last byte.
  if (letter == '*' && target < 0) target += length + 1;
  if (letter == '+') target += position;
  if (target < 1) target = 1;
  if (target > length + 1) target = length + 1;
  u.view.cursor = u.view.start + static_cast<size_t>(target - 1);
  return true;
}

// Reads one value for a letter; false for an unknown letter.
bool PushValue(Unpacker& u, char letter) {
  lua_State* L = u.L;
  switch (letter) {
    case 'v': PushInteger(L, TakeVarint(u), true, u.mode); return true;
    case 'd': lua_pushnumber(L, TakeFixed32(u)); return true;
    case 'q': PushInteger(L, TakeFixed64(u), true, u.mode); return true;
    case 's':
    case 't':
    case 'S': PushBytes(u); return true;
    case 'c': PushRaw(u); return true;
    case 'b': lua_pushboolean(L, TakeVarint(u) != 0); return true;
    case 'f': lua_pushnumber(L, BitsToFloat(TakeFixed32(u))); return true;
    case 'F': lua_pushnumber(L, BitsToDouble(TakeFixed64(u))); return true;
    // Only the low 32 bits are kept and read as signed, so the ten-byte varint of a negative
    // number such as -1 comes out as -1.
    case 'i': lua_pushnumber(L, static_cast<int32_t>(TakeVarint(u))); return true;
    case 'j': lua_pushnumber(L, static_cast<int32_t>(ZigZagDecode32(static_cast<uint32_t>(TakeVarint(u))))); return true;
    case 'u': lua_pushnumber(L, static_cast<uint32_t>(TakeVarint(u))); return true;
    case 'x': lua_pushnumber(L, TakeFixed32(u)); return true;
    case 'y': lua_pushnumber(L, static_cast<int32_t>(TakeFixed32(u))); return true;
    case 'I': PushInteger(L, TakeVarint(u), false, u.mode); return true;
    case 'J': PushInteger(L, ZigZagDecode64(TakeVarint(u)), false, u.mode); return true;
    case 'U': PushInteger(L, TakeVarint(u), true, u.mode); return true;
    case 'X': PushInteger(L, TakeFixed64(u), true, u.mode); return true;
    case 'Y': PushInteger(L, TakeFixed64(u), false, u.mode); return true;
    // 'g' is a known letter with its own error, which is why it also stands in kValueLetters.
    case 'g': luaL_error(L, "unknown type group"); return true;
    default: return false;
  }
}

// Must list the same letters as the cases of PushValue: UnpackFormat uses it to tell a known
// letter from a bad one when there are no bytes left to read.
const char kValueLetters[] = "vdqstScbfFijuxyIJUXYg";

[[noreturn]] void BadLetter(Unpacker& u, char letter) {
  char text[2] = {letter, '\0'};
  luaL_argerror(u.L, u.format, lua_pushfstring(u.L, "invalid formater: '%s'", text));
  // luaL_argerror does not return but is declared to return int, so this line keeps the noreturn
  // promise.
  __builtin_unreachable();
}

}  // namespace

int UnpackFormat(lua_State* L, const char* data, SliceView& view, int format, int first_arg, int last_arg) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, format, &length);
  Unpacker u{L, data, view, format, first_arg, last_arg, CurrentInt64Mode(L)};
  int top = lua_gettop(L);
  for (size_t i = 0; i < length; ++i) {
    // One slot is enough, since a letter leaves at most one result on the stack.
    luaL_checkstack(L, 1, "too many values to unpack");
    char letter = text[i];
    if (MoveCursor(u, letter)) continue;
    if (view.cursor >= view.end) {
      // strchr also finds the terminating zero of the list, so a zero byte inside the format has
      // to be refused separately.
      if (std::strchr(kValueLetters, letter) == nullptr || letter == '\0') BadLetter(u, letter);
      lua_pushnil(L);  // the view is used up: nil, and the rest of the format is ignored
      break;
    }
    if (!PushValue(u, letter)) BadLetter(u, letter);
  }
  return lua_gettop(L) - top;
}

}  // namespace tilehaven::pb
