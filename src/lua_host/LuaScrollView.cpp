// The Lua scroll view: wiring, data, selection, and the calls into Lua.
#include "lua_host/LuaScrollView.h"

#include "lua_host/binding/lua_value.h"
#include "platform/bundle/tree_assets.h"
#include "platform/scene_object.h"
#include "platform/services/console_log.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"

namespace OrvoGameLuaFramework {

// Connects a scroller that reports positions and selections, a base view that recycles cells, and
// the Lua handlers that fill and place them. Items go from UpdateData to the base view and come
// back, cell by cell, through the context callbacks to the two stored Lua functions. The wiring is
// made once, by Start, UpdateData or SelectCell, whichever runs first. Init just stores the
// handlers; until it has run, the forwarding does nothing.
tilehaven::Scroller* LuaScrollView::TheScroller() {
  if (tilehaven::Scroller* set = scroller.get()) return set;
  return sceneObject().GetComponent<tilehaven::Scroller>();
}

void LuaScrollView::Initialize() {
  // The flag is set before the wiring, so a scroller assigned after the first call does not get
  // its callbacks here.
  if (initialized_) return;
  initialized_ = true;
  context_.OnInitCell = [this](LuaScrollCell& cell, const tilehaven::lua::LuaTableRef& item) { OnInitCell(cell, item); };
  context_.OnUpdateCellPosition = [this](LuaScrollCell& cell, float position) { OnUpdateCellPosition(cell, position); };
  if (tilehaven::Scroller* theScroller = TheScroller()) {
    // An interval of 0.25 gives a sensitivity of 4; zero or less leaves the scroller's own value
    // and avoids dividing by zero.
    if (cellInterval > 0) theScroller->scrollSensitivity = 1 / cellInterval;
    theScroller->onValueChanged = [this](float position) { UpdatePosition(position); };
    theScroller->onSelectionChanged = [this](int index) { UpdateSelection(index); };
  }
}

void LuaScrollView::Init(tilehaven::lua::LuaFunctionRef onInitCell, tilehaven::lua::LuaFunctionRef onUpdateCellPosition,
                         tilehaven::lua::LuaTableRef self) {
  OnInitCellFunc = std::move(onInitCell);
  OnUpdateCellPositionFunc = std::move(onUpdateCellPosition);
  selfTable = std::move(self);
}

void LuaScrollView::UpdateData(std::vector<tilehaven::lua::LuaTableRef> items) {
  Initialize();
  // Counted before the items are moved away, because a moved-from vector no longer tells how many
  // there were.
  auto count = static_cast<int>(items.size());
  tilehaven::Scroller* theScroller = TheScroller();
  UpdateContents(std::move(items));
  if (theScroller != nullptr) theScroller->SetTotalCount(count);
}

void LuaScrollView::UpdateSelection(int index) {
  if (index == context_.SelectedIndex) return;
  // Stored before Refresh, so that handlers run by it already see the new selection through
  // context().
  context_.SelectedIndex = index;
  Refresh();
}

void LuaScrollView::SelectCell(int index, float time, tilehaven::Ease ease) {
  Initialize();
  if (index < 0 || index >= static_cast<int>(items().size()) || index == context_.SelectedIndex) return;
  // Selecting before scrolling means that a selection report for this same index returns early in
  // UpdateSelection instead of refreshing again.
  UpdateSelection(index);
  if (tilehaven::Scroller* theScroller = TheScroller()) theScroller->ScrollTo(static_cast<float>(index), time, ease);
}

void LuaScrollView::OnInitCell(LuaScrollCell& cell, const tilehaven::lua::LuaTableRef& itemData) {
  if (OnInitCellFunc != nullptr) OnInitCellFunc.Call(selfTable, &cell, itemData);
}

void LuaScrollView::OnUpdateCellPosition(LuaScrollCell& cell, float position) {
  if (OnUpdateCellPositionFunc != nullptr) OnUpdateCellPositionFunc.Call(selfTable, &cell, position);
}

LuaScrollCell* LuaScrollView::CreateCell() {
  if (!cell) {
    tilehaven::ConsoleLog::Warning("LuaScrollView " + sceneObject().transform().path() + ": no cell template to make cells from");
    return nullptr;
  }
  tilehaven::SceneObject* made = cell->Instantiate(&transform());
  if (made == nullptr) return nullptr;
  LuaScrollCell* madeCell = made->GetComponent<LuaScrollCell>();
  if (madeCell == nullptr) {
    tilehaven::ConsoleLog::Warning("LuaScrollView: the root of the cell template " + cell->name() + " has no LuaScrollCell");
    // The instance was made under this view's transform, so it is destroyed at once and not left
    // there as a stray object.
    tilehaven::DestroyImmediate(*made);
    return nullptr;
  }
  // The cell keeps a raw pointer into this view, so the view has to outlive its use.
  madeCell->SetContext(&context_);
  return madeCell;
}

void LuaScrollView::Register(tilehaven::ComponentFactory& factory) {
  factory.Register<LuaScrollView>("LuaScrollView", [](LuaScrollView& view, const tilehaven::SerializedFields& fields) {
    fields.ReadReference("scroller", view.scroller);
    fields.Read("cellInterval", view.cellInterval);
    fields.Read("scrollOffset", view.scrollOffset);
  });
  LuaScrollCell::Register(factory);
}

}  // namespace OrvoGameLuaFramework
