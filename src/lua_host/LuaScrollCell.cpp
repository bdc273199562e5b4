// Cells of the Lua scroll view.
#include "lua_host/LuaScrollCell.h"

#include "lua_host/LuaScrollContext.h"
#include "platform/scene_object.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"

namespace OrvoGameLuaFramework {

// Both overrides hold no filling or placing logic: they pass the cell itself and the received
// value to callbacks in the shared context. Without a context, or with an empty std::function in
// it, the call is ignored, since invoking an empty std::function throws std::bad_function_call.
void LuaScrollCell::UpdateContent(const tilehaven::lua::LuaTableRef& itemData) {
  if (context_ != nullptr && context_->OnInitCell) context_->OnInitCell(*this, itemData);
}

void LuaScrollCell::UpdatePosition(float position) {
  if (context_ != nullptr && context_->OnUpdateCellPosition) context_->OnUpdateCellPosition(*this, position);
}

void LuaScrollCell::Register(tilehaven::ComponentFactory& factory) {
  factory.Register<LuaScrollCell>("LuaScrollCell", [](LuaScrollCell& cell, const tilehaven::SerializedFields& fields) {
    fields.ReadReference("cell", cell.cell);
    fields.Read("startPos", cell.startPos);
    fields.Read("endPos", cell.endPos);
  });
}

}  // namespace OrvoGameLuaFramework
