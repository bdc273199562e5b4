// The scroll view's registrations.
#include "lua_host/registrations/scroll_view_binding.h"

#include "lua_host/LuaScrollCell.h"
#include "lua_host/LuaScrollView.h"
#include "lua_host/binding/class_builder.h"
#include "platform/bundle/tree_assets.h"
#include "platform/scene_object.h"
#include "platform/ui/scroller.h"

namespace tilehaven::lua {

// Binds three component classes into the Lua state: the platform's scroller, the cell, and the
// view that holds a scroller and a cell as fields. Each names Component as its base, so the call
// belongs after the Engine table in RegisterShellBindings. Lua moves the scroller through JumpTo
// and ScrollTo and can assign only its two snap settings; position, count and animation state are
// read-only.
void RegisterScrollView(lua_State* L) {
  using OrvoGameLuaFramework::LuaScrollCell;
  using OrvoGameLuaFramework::LuaScrollView;
  Class<Scroller>(L, "Engine.UI.Scroller")
      .Base<Component>()
      .ReadOnly("position", &Scroller::position)
      .ReadOnly("totalCount", &Scroller::totalCount)
      .ReadOnly("animating", &Scroller::animating)
      .Field("snapEnabled", &Scroller::snapEnabled)
      .Field("snapDuration", &Scroller::snapDuration)
      .Method("JumpTo", &Scroller::JumpTo)
      .Method("ScrollTo", &Scroller::ScrollTo);
  Class<LuaScrollCell>(L, "LuaScrollCell")
      .Base<Component>()
      .Method("UpdateContent", &LuaScrollCell::UpdateContent)
      .Method("UpdatePosition", &LuaScrollCell::UpdatePosition)
      .Field("cell", &LuaScrollCell::cell)
      .Field("startPos", &LuaScrollCell::startPos)
      .Field("endPos", &LuaScrollCell::endPos);
  // SelectedIndex needs a lambda because the number lives in the view's context, not in a member
  // of the view whose address could be bound. It has no setter, so Lua can read the selection here
  // but not assign it.
  Class<LuaScrollView>(L, "LuaScrollView")
      .Base<Component>()
      .Method("Init", &LuaScrollView::Init)
      .Method("UpdateData", &LuaScrollView::UpdateData)
      .Method("SelectCell", &LuaScrollView::SelectCell)
      .Method("OnInitCell", &LuaScrollView::OnInitCell)
      .Method("OnUpdateCellPosition", &LuaScrollView::OnUpdateCellPosition)
      .Field("scroller", &LuaScrollView::scroller)
      .Field("cell", &LuaScrollView::cell)
      .ReadOnly("SelectedIndex", [](const LuaScrollView& view) { return view.context().SelectedIndex; });
}

}  // namespace tilehaven::lua
