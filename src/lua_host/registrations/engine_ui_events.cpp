// UI events for Lua: the typed event classes, event triggers, the event system and its kinds.
#include <string>

#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "lua_host/registrations/ui_event_view.h"
#include "platform/scene_object.h"
#include "platform/ui/event_kind.h"
#include "platform/ui/event_system.h"
#include "platform/ui/event_trigger.h"

namespace tilehaven::lua {
namespace {

// Gives Lua the typed UI event classes, the event trigger and the event system. One template,
// RegisterUiEvent, is instantiated once per argument type, and the Lua name of each instance is
// built from this base name plus the Lua name of the argument. The event classes are registered
// first; EventTrigger.AddEntry later hands scripts a view of the BaseEventData instance.
constexpr const char* kUiEvent = "Engine.Events.UIEvent";

void RegisterEventClasses(lua_State* L) {
  // The event without arguments takes the base name itself; the others get a generic instance
  // name.
  RegisterUiEvent<>(L, kUiEvent);
  RegisterUiEvent<bool>(L, GenericInstanceName(kUiEvent, {"boolean"}));
  // Float and int events are distinct classes, named for Lua's number and integer, so a slider's
  // event and a drop-down's need not share a signature.
  RegisterUiEvent<float>(L, GenericInstanceName(kUiEvent, {"number"}));
  RegisterUiEvent<int>(L, GenericInstanceName(kUiEvent, {"integer"}));
  RegisterUiEvent<const std::string&>(L, GenericInstanceName(kUiEvent, {"string"}));
  RegisterUiEvent<Vector2>(L, GenericInstanceName(kUiEvent, {"Vector2"}));
  RegisterUiEvent<BaseEventData&>(L, GenericInstanceName(kUiEvent, {"Engine.EventSystems.BaseEventData"}));
}

void RegisterEventSystem(lua_State* L) {
  // These names are matched to EventKind by position alone, so the list must keep the order of the
  // C++ enum.
  Enum<EventKind>(L, "Engine.EventSystems.EventTriggerType")
      .Values({"PointerEnter", "PointerExit", "PointerDown", "PointerUp", "PointerClick", "Drag", "Drop", "Scroll", "UpdateSelected",
               "Select", "Deselect", "Move", "InitializePotentialDrag", "BeginDrag", "EndDrag", "Submit", "Cancel"});
  Enum<PointerButton>(L, "Engine.EventSystems.PointerButton").Values({"Left", "Right", "Middle"});
  Enum<MoveDirection>(L, "Engine.EventSystems.MoveDirection").Values({"Left", "Up", "Right", "Down", "None"});

  // An entry's callback is reached through the event AddEntry returns.
  Class<EventTrigger>(L, "Engine.EventSystems.EventTrigger")
      .Base<Component>()
      .Addable()
      .Method("AddEntry",
              [](EventTrigger& trigger, EventKind kind) {
                // The view is built from the trigger together with the new entry's callback, which
                // lives inside that trigger's entry.
                return std::make_shared<UiEventView<BaseEventData&>>(trigger, trigger.AddEntry(kind).callback);
              })
      .ReadOnly("entryCount", [](const EventTrigger& trigger) { return trigger.triggers.size(); })
      .Method("Clear", [](EventTrigger& trigger) { trigger.triggers.clear(); });

  Class<EventSystem>(L, "Engine.EventSystems.EventSystem")
      .Base<Component>()
      .Addable()
      .StaticReadOnly("current", &EventSystem::current)
      .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
      .Field("multiClickInterval", &EventSystem::multiClickInterval)
      .ReadOnly("currentSelectedObject", &EventSystem::currentSelectedObject)
      .Method("SetSelectedObject", &EventSystem::SetSelectedObject)
      .Method("ObjectUnder", &EventSystem::ObjectUnder)
      .Method("RaycastAll",
              [](const EventSystem& system, Vector2 point) {
                std::vector<SceneObject*> hit;
                for (const RaycastResult& result : system.RaycastAll(point)) {
                  // A result whose object handle yields null is skipped, so three hits with one
                  // null give Lua a list of two, still in raycast order.
                  if (SceneObject* object = result.sceneObject.get()) hit.push_back(object);
                }
                return hit;
              })
      .ReadOnly("pointerPressed", &EventSystem::pointerPressed);
}

}  // namespace

void RegisterEngineUiEvents(lua_State* L) {
  RegisterEventClasses(L);
  RegisterEventSystem(L);
}

}  // namespace tilehaven::lua
