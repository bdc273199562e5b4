// struct.size(fmt): the bytes a format packs to, alignment padding included.
#include <cstddef>

#include "lua_modules/struct/struct_functions.h"
#include "lua_modules/struct/struct_layout.h"

namespace tilehaven::lua_struct {

// Repeats the walk of Pack over the format without any values, adding padding and item sizes where
// Pack would append bytes. Both must treat the layout alike, or the result would differ from the
// packed length.
int Size(lua_State* L) {
  std::size_t formatLength = 0;
  const char* format = luaL_checklstring(L, 1, &formatLength);
  FormatReader reader({format, formatLength});
  Layout layout;
  std::size_t total = 0;
  FormatItem item;
  while (reader.Next(item)) {
    if (layout.Apply(item)) continue;
    luaL_argcheck(L, item.kind != ItemKind::ZeroString, 1, "option 's' has no fixed size");
    // A 'c0' item carries size 0 and would otherwise count as nothing.
    luaL_argcheck(L, item.kind != ItemKind::Chars || item.size != 0, 1, "option 'c0' has no fixed size");
    std::size_t padding = 0;
    std::size_t alignment = 0;
    if (!PaddingBefore(layout, item, total, padding, alignment)) return RaiseAlignmentError(L, item, alignment);
    // Total 1, padding 3 and size 4 give 8.
    total += padding + item.size;
  }
  if (reader.failed()) return RaiseFormatError(L, reader);
  lua_pushnumber(L, static_cast<lua_Number>(total));
  return 1;
}

}  // namespace tilehaven::lua_struct
