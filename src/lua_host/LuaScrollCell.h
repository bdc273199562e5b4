// LuaScrollCell: a cell of the Lua scroll view; it hands its item and its place to the view's
// context, which hands them to Lua.
//
// `cell` (the cell's content object), `startPos` and `endPos` are set in the cell's template;
// the shell does not read them, Lua may.
#pragma once

#include <string>

#include "lua_host/binding/lua_ref.h"
#include "platform/handle.h"
#include "platform/ui/recycling_scroll_view.h"
#include "platform/vector3.h"

namespace tilehaven {
class ComponentFactory;
class SceneObject;
}  // namespace tilehaven

namespace OrvoGameLuaFramework {

struct LuaScrollContext;

class LuaScrollCell : public tilehaven::RecyclingScrollCell<tilehaven::lua::LuaTableRef> {
 public:
  std::string typeName() const override { return "LuaScrollCell"; }

  tilehaven::Handle<tilehaven::SceneObject> cell;
  tilehaven::Vector3 startPos{};
  tilehaven::Vector3 endPos{};

  void UpdateContent(const tilehaven::lua::LuaTableRef& itemData) override;
  void UpdatePosition(float position) override;

  // Set by the view that made the cell; none before.
  void SetContext(LuaScrollContext* context) { context_ = context; }

  static void Register(tilehaven::ComponentFactory& factory);

 private:
  LuaScrollContext* context_ = nullptr;
};

}  // namespace OrvoGameLuaFramework
