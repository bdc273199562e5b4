// luaopen_pb_conv: integer and float conversions between Lua values and their wire encodings.
#include <cfloat>
#include <cmath>

#include "lua_modules/pb/lua_pb.h"
#include "lua_modules/pb/lua_values.h"
#include "lua_modules/pb/wire.h"

namespace tilehaven::pb {

namespace {

// Results that are bit patterns or sign-extended 32-bit values come back as unsigned 64-bit
// integers, so -1 from encode_int32 reads "#18446744073709551615" in the string modes.
int PushUnsigned(lua_State* L, uint64_t value) {
  PushInteger(L, value, true, CurrentInt64Mode(L));
  return 1;
}

int PushSigned(lua_State* L, uint64_t value) {
  // The false flag marks the bits as signed, so all 64 bits set mean -1 here, not
  // 18446744073709551615.
  PushInteger(L, value, false, CurrentInt64Mode(L));
  return 1;
}

// Drops the upper half without a range check: 4294967297 becomes 1.
uint32_t Low32(lua_State* L) { return static_cast<uint32_t>(CheckInteger(L, 1)); }

// Serves both directions, because applying it to its own result changes nothing: the low 32 bits
// stay the same and are sign-extended again.
int Int32(lua_State* L) { return PushUnsigned(L, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(Low32(L))))); }
int Uint32(lua_State* L) { return PushUnsigned(L, Low32(L)); }
// Zigzag keeps small negatives short: -1 becomes 1 and 1 becomes 2.
int EncodeSint32(lua_State* L) { return PushUnsigned(L, ZigZagEncode32(Low32(L))); }
int DecodeSint32(lua_State* L) {
  // Widening through int32_t carries the sign into the upper half; 3 decodes to -2, which would
  // otherwise be pushed as 4294967294.
  return PushSigned(L, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(ZigZagDecode32(Low32(L))))));
}
int EncodeSint64(lua_State* L) { return PushUnsigned(L, ZigZagEncode64(CheckInteger(L, 1))); }
int DecodeSint64(lua_State* L) { return PushSigned(L, ZigZagDecode64(CheckInteger(L, 1))); }

int EncodeFloat(lua_State* L) {
  double value = luaL_checknumber(L, 1);
  // Values beyond the float range turn into infinities before the cast, which is undefined for
  // them.
  if (value > FLT_MAX) value = HUGE_VAL;
  if (value < -FLT_MAX) value = -HUGE_VAL;
  // Returns the bit pattern as an integer, so 1.0 gives 1065353216.
  return PushUnsigned(L, FloatBits(static_cast<float>(value)));
}
int DecodeFloat(lua_State* L) {
  lua_pushnumber(L, BitsToFloat(Low32(L)));
  return 1;
}
// No clamping is needed at full width; 1.0 gives 4607182418800017408.
int EncodeDouble(lua_State* L) { return PushUnsigned(L, DoubleBits(luaL_checknumber(L, 1))); }
int DecodeDouble(lua_State* L) {
  lua_pushnumber(L, BitsToDouble(CheckInteger(L, 1)));
  return 1;
}

}  // namespace

}  // namespace tilehaven::pb

extern "C" int luaopen_pb_conv(lua_State* L) {
  using namespace tilehaven::pb;
  // The int32 and uint32 pairs share one function per type, so a change to Int32 or Uint32 affects
  // both encode and decode. The null entry ends the loop below.
  static const luaL_Reg functions[] = {{"encode_int32", Int32},
                                       {"decode_int32", Int32},
                                       {"encode_uint32", Uint32},
                                       {"decode_uint32", Uint32},
                                       {"encode_sint32", EncodeSint32},
                                       {"decode_sint32", DecodeSint32},
                                       {"encode_sint64", EncodeSint64},
                                       {"decode_sint64", DecodeSint64},
                                       {"encode_float", EncodeFloat},
                                       {"decode_float", DecodeFloat},
                                       {"encode_double", EncodeDouble},
                                       {"decode_double", DecodeDouble},
                                       {nullptr, nullptr}};
  lua_newtable(L);
  for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  // The new table is on top of the stack and becomes the module's value; no global is set.
  return 1;
}
