// UI model values that travel as Lua records: rectangle offsets and drop-down options.
#pragma once

#include <tuple>

#include "lua_host/binding/lua_value.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/layout_group.h"

namespace tilehaven::lua {

template <>
struct LuaRecord<Padding> {
  static constexpr auto fields = std::make_tuple(Member("left", &Padding::left), Member("right", &Padding::right),
                                                 Member("top", &Padding::top), Member("bottom", &Padding::bottom));
};

template <>
struct LuaRecord<Dropdown::OptionData> {
  static constexpr auto fields =
      std::make_tuple(Member("text", &Dropdown::OptionData::text), Member("image", &Dropdown::OptionData::image));
};

}  // namespace tilehaven::lua
