// EventTriggerManager: event-trigger entries whose callbacks call Lua.
#include "lua_host/EventTriggerManager.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "lua_host/binding/lua_value.h"
#include "lua_host/ui_event_records.h"
#include "platform/scene_object.h"
#include "platform/ui/event_trigger.h"

using tilehaven::EventTrigger;

// Attaches Lua functions to UI events through the target's event-trigger component. Adding wraps
// the function and its self table in a native listener on a new entry, and clearing strips and
// drops the entries again. The listener checks its function reference at each event, because the
// entry can outlive the Lua state.
void EventTriggerManager::AddEvent(tilehaven::SceneObject* target, int eventTriggerType, tilehaven::lua::LuaFunctionRef func,
                                   tilehaven::lua::LuaTableRef self) {
  // All arguments are checked before the component is looked up or added, so a rejected call
  // leaves the object unchanged.
  if (target == nullptr) throw std::invalid_argument("EventTriggerManager.AddEvent: the target object is nil");
  std::optional<tilehaven::EventKind> kind = tilehaven::EventKindFromInt(eventTriggerType);
  if (!kind)
    throw std::invalid_argument("EventTriggerManager.AddEvent: " + std::to_string(eventTriggerType) + " is no event kind (0 to 16)");
  if (func == nullptr) throw std::invalid_argument("EventTriggerManager.AddEvent: the function is nil");
  EventTrigger* trigger = target->GetComponent<EventTrigger>();
  if (trigger == nullptr) trigger = &target->AddComponent<EventTrigger>();
  // Shared ownership lets copies of the listener use one pair of Lua references instead of
  // duplicating them.
  auto function = std::make_shared<tilehaven::lua::LuaFunctionRef>(std::move(func));
  auto table = std::make_shared<tilehaven::lua::LuaTableRef>(std::move(self));
  trigger->AddEntry(*kind).callback.AddListener([function, table](tilehaven::BaseEventData& data) {
    if (*function == nullptr) return;  // the Lua state is gone
    function->Call(*table, tilehaven::lua::CopyForLua(data));
  });
}

void EventTriggerManager::ClearEvent(tilehaven::SceneObject* target) {
  if (target == nullptr) return;
  EventTrigger* trigger = target->GetComponent<EventTrigger>();
  if (trigger == nullptr) return;
  // This covers each entry on the trigger, including those that AddEvent did not create.
  for (EventTrigger::Entry& entry : trigger->triggers) {
    entry.callback.RemoveAllListeners();
    entry.callback.ClearPersistentCalls();
  }
  trigger->triggers.clear();
}

void EventTriggerManager::RemoveEvent(tilehaven::SceneObject*, int) {}
