// OrvoGameLuaFramework.LuaBehaviour for Lua: calls by name, field values and the table.
#include "lua_host/registrations/behaviour_binding.h"

#include "lua_host/LuaBehaviour.h"
#include "lua_host/binding/class_builder.h"
#include "lua_host/field_value.h"

namespace tilehaven::lua {

using OrvoGameLuaFramework::FieldType;
using OrvoGameLuaFramework::LuaBehaviour;

void RegisterLuaBehaviour(lua_State* L) {
  // Field types travel as their numbers (0 Node ... 14 HitTester); any other number is a node.
  Class<LuaBehaviour>(L, "OrvoGameLuaFramework.LuaBehaviour")
      .Base<Component>()
      .Method("OnUIEventChange", &LuaBehaviour::OnUIEventChange)
      .Method("GetFiledValue",
              [](const LuaBehaviour&, Transform* fieldTrans, FieldType type) { return LuaBehaviour::GetFiledValue(fieldTrans, type); })
      .Field("table", &LuaBehaviour::table);
}

}  // namespace tilehaven::lua
