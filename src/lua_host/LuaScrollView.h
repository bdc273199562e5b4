// LuaScrollView: the recycling scroll view whose cells Lua fills.
//
// Lua hands it its two handlers and its table (Init), then the items, one Lua table per row
// (UpdateData). Cells are made from the template `cell` (an object template whose root has a
// LuaScrollCell) as the view needs them; each is filled through onInitCell(selfTable, cell,
// item) and placed through onUpdateCellPosition(selfTable, cell, position), position being the
// cell's place in the viewport from 0 to 1. On first use the view wires itself to its context and
// to its scroller: the scroller's position lays the cells out, its selection ends in
// UpdateSelection, which re-fills the visible cells so that Lua can show what is selected.
// SelectCell(index, time, ease) selects an item and scrolls to it; it does nothing for the
// current selection or an index outside the items. A Lua error in a handler comes back as a
// LuaError to whoever moved the view (a Lua caller, or the frame loop for scrolling).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lua_host/LuaScrollCell.h"
#include "lua_host/LuaScrollContext.h"
#include "lua_host/binding/lua_ref.h"
#include "platform/handle.h"
#include "platform/ui/recycling_scroll_view.h"
#include "platform/ui/scroller.h"
#include "platform/util/easing.h"

namespace tilehaven {
class ComponentFactory;
class ObjectTemplate;
}  // namespace tilehaven

namespace OrvoGameLuaFramework {

class LuaScrollView : public tilehaven::RecyclingScrollView<tilehaven::lua::LuaTableRef, LuaScrollCell> {
 public:
  std::string typeName() const override { return "LuaScrollView"; }

  std::shared_ptr<tilehaven::ObjectTemplate> cell;  // the cells' template (CellPrefab)
  tilehaven::Handle<tilehaven::Scroller> scroller;  // none: the one on the view's object
  tilehaven::lua::LuaFunctionRef OnInitCellFunc;
  tilehaven::lua::LuaFunctionRef OnUpdateCellPositionFunc;
  tilehaven::lua::LuaTableRef selfTable;

  void Init(tilehaven::lua::LuaFunctionRef onInitCell, tilehaven::lua::LuaFunctionRef onUpdateCellPosition,
            tilehaven::lua::LuaTableRef self);
  void UpdateData(std::vector<tilehaven::lua::LuaTableRef> items);
  void SelectCell(int index, float time, tilehaven::Ease ease);
  void UpdateSelection(int index);

  // Forward a cell's traffic to the Lua handlers.
  void OnInitCell(LuaScrollCell& cell, const tilehaven::lua::LuaTableRef& itemData);
  void OnUpdateCellPosition(LuaScrollCell& cell, float position);

  const LuaScrollContext& context() const { return context_; }

  static void Register(tilehaven::ComponentFactory& factory);

 protected:
  void Start() override { Initialize(); }
  LuaScrollCell* CreateCell() override;

 private:
  void Initialize();
  tilehaven::Scroller* TheScroller();

  LuaScrollContext context_;
  bool initialized_ = false;
};

}  // namespace OrvoGameLuaFramework
