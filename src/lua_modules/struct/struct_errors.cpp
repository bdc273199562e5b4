// The format errors of struct.pack, struct.unpack and struct.size, raised as argument errors.
#include "lua_modules/struct/struct_functions.h"

namespace tilehaven::lua_struct {

namespace {

int RaiseFormatArgumentError(lua_State* L) { return luaL_argerror(L, 1, lua_tostring(L, -1)); }

// A control or non-ASCII byte is shown as a decimal escape ("\0"), as Lua would write it.
void PushOption(lua_State* L, char option) {
  const auto byte = static_cast<unsigned char>(option);
  if (byte >= 0x20 && byte < 0x7F) {
    lua_pushlstring(L, &option, 1);
  } else {
    lua_pushfstring(L, "\\%d", static_cast<int>(byte));
  }
}

}  // namespace

int RaiseFormatError(lua_State* L, const FormatReader& reader) {
  const FormatError& error = reader.error();
  // Every number below is at most kMaxFormatNumber, so it fits an int.
  switch (error.kind) {
    case FormatErrorKind::InvalidOption:
      PushOption(L, error.option);
      lua_pushfstring(L, "invalid format option '%s'", lua_tostring(L, -1));
      break;
    case FormatErrorKind::AlignmentNotPowerOfTwo:
      lua_pushfstring(L, "alignment %d is not a power of 2", static_cast<int>(error.value));
      break;
    case FormatErrorKind::IntegralSizeTooLarge:
      lua_pushfstring(L, "integral size %d is larger than limit of %d", static_cast<int>(error.value), static_cast<int>(kMaxIntegralSize));
      break;
    case FormatErrorKind::IntegralSizeZero: lua_pushfstring(L, "integral size 0 is not allowed ('%c0')", error.option); break;
    case FormatErrorKind::NumberTooLarge:
      lua_pushlstring(L, reader.format().data() + error.position, error.length);
      lua_pushfstring(L, "number %s after '%c' is larger than limit of %d", lua_tostring(L, -1), error.option,
                      static_cast<int>(kMaxFormatNumber));
      break;
    case FormatErrorKind::None: lua_pushliteral(L, "format error"); break;
  }
  return RaiseFormatArgumentError(L);
}

int RaiseAlignmentError(lua_State* L, const FormatItem& item, std::size_t alignment) {
  lua_pushfstring(L, "alignment %d of option '%c%d' is not a power of 2", static_cast<int>(alignment), item.option,
                  static_cast<int>(item.size));
  return RaiseFormatArgumentError(L);
}

}  // namespace tilehaven::lua_struct
