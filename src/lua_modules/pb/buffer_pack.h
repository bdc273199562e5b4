// The pack format of pb.buffer: writes Lua values into a byte buffer by format letters.
#pragma once

#include "lua_modules/pb/lua_values.h"

namespace tilehaven::pb {

// Packs the values from stack index first_value on by the format at stack index format.
void PackFormat(lua_State* L, ByteBuffer* out, int format, int first_value);

}  // namespace tilehaven::pb
