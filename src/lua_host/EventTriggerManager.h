// EventTriggerManager: Lua functions attached to UI events of scene objects.
//
// AddEvent gives the object an event-trigger component if it has none and appends an entry of
// that kind calling func(self, eventData); entries accumulate, so two AddEvent calls for one
// kind run both functions, in call order. The event record reaches Lua as a copy made for the
// call. ClearEvent empties the trigger and leaves it in place; RemoveEvent does nothing.
#pragma once

#include "lua_host/binding/lua_ref.h"

namespace tilehaven {
class SceneObject;
}

// A Lua global without a namespace, so it lives outside any.
class EventTriggerManager {
 public:
  // A kind outside 0 to 16 or a missing target is misuse (std::invalid_argument).
  static void AddEvent(tilehaven::SceneObject* target, int eventTriggerType, tilehaven::lua::LuaFunctionRef func,
                       tilehaven::lua::LuaTableRef self);
  static void ClearEvent(tilehaven::SceneObject* target);
  // Kept as the Lua program knows it: it removes nothing.
  static void RemoveEvent(tilehaven::SceneObject* target, int eventTriggerType);
};
