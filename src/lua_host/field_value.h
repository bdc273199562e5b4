// A behaviour's field value in Lua: the engine object it names as its userdata, none as nil.
#pragma once

#include <variant>

#include "lua_host/LuaBehaviour.h"
#include "lua_host/binding/lua_value.h"

namespace tilehaven::lua {

template <>
struct LuaValue<OrvoGameLuaFramework::FieldValue> {
  static void Push(lua_State* L, const OrvoGameLuaFramework::FieldValue& value) {
    if (auto* object = std::get_if<SceneObject*>(&value)) return LuaValue<SceneObject*>::Push(L, *object);
    if (auto* component = std::get_if<Component*>(&value)) return LuaValue<Component*>::Push(L, *component);
    lua_pushnil(L);
  }
};

}  // namespace tilehaven::lua
