// The unpack format of pb.slice: reads wire values out of a view by format letters.
#pragma once

#include "lua_modules/pb/lua_values.h"

namespace tilehaven::pb {

// Unpacks by the format at stack index format from data[view.start, view.end), starting at
// view.cursor, which is advanced; arguments for 'c', '*' and '+' are at stack indices
// first_arg..last_arg. Returns the number of values pushed.
int UnpackFormat(lua_State* L, const char* data, SliceView& view, int format, int first_arg, int last_arg);

}  // namespace tilehaven::pb
