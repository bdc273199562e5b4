// LuaScrollContext: what the Lua scroll view shares with its cells: the selection and the two
// callbacks through which a cell is filled and placed.
#pragma once

#include <functional>

#include "lua_host/binding/lua_ref.h"

namespace OrvoGameLuaFramework {

class LuaScrollCell;

struct LuaScrollContext {
  int SelectedIndex = -1;
  std::function<void(LuaScrollCell& cell, const tilehaven::lua::LuaTableRef& item)> OnInitCell;
  std::function<void(LuaScrollCell& cell, float position)> OnUpdateCellPosition;
};

}  // namespace OrvoGameLuaFramework
