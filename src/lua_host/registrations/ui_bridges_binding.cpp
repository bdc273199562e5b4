// EventTriggerManager and UIEventPermeate as Lua globals.
#include "lua_host/registrations/ui_bridges_binding.h"

#include <functional>
#include <memory>

#include "lua_host/EventTriggerManager.h"
#include "lua_host/UIEventPermeate.h"
#include "lua_host/binding/class_builder.h"
#include "lua_host/ui_event_records.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {
namespace {

using Callbacks = UIEventPermeate::Callbacks;

// Reading gives a function that runs the list (nil when empty); assigning a function makes it
// the only run-time listener, nil removes the run-time listeners. Calls bound in the template stay.
std::function<void()> ReadCallbacks(const Callbacks& callbacks) {
  // Both counts are needed: a component with only calls bound in the template has no run-time
  // listener, yet still has something to run.
  if (callbacks.listenerCount() == 0 && callbacks.persistentCallCount() == 0) return nullptr;
  // The function owns a copy of the list, so it can be called even after the component is gone; a
  // captured reference would dangle.
  return [copy = callbacks] { copy.Invoke(); };
}
void WriteCallbacks(Callbacks& callbacks, std::function<void()> callback) {
  // Clearing comes first, or it would remove the new callback as well. Assigning f and then g
  // therefore leaves only g.
  callbacks.RemoveAllListeners();
  // nil arrives as an empty function, which would throw if it were ever called, so it is not
  // added.
  if (callback) callbacks.AddListener(std::move(callback));
}

// The member pointer is a template argument, so the getter and setter capture nothing and each
// field gets its own pair.
template <Callbacks UIEventPermeate::*Field>
void AddCallbackField(Class<UIEventPermeate>& permeate, const char* name) {
  permeate.Property(
      name, [](const UIEventPermeate& self) { return ReadCallbacks(self.*Field); },
      [](UIEventPermeate& self, std::function<void()> callback) { WriteCallbacks(self.*Field, std::move(callback)); });
}

template <void (UIEventPermeate::*Handler)(PointerEventData&)>
void AddHandler(Class<UIEventPermeate>& permeate, const char* name) {
  permeate.Method(name, [](UIEventPermeate& self, std::shared_ptr<PointerEventData> data) {
    // The handler takes a reference, so nil has to be stopped before the dereference; the script
    // gets an error instead.
    if (data == nullptr) throw ScriptError("UIEventPermeate: the pointer event is nil");
    (self.*Handler)(*data);
  });
}

}  // namespace

void RegisterUiBridges(lua_State* L) {
  // Comes first because the handlers below take a PointerEventData from Lua.
  RegisterUiEventRecords(L);
  Class<EventTriggerManager>(L, "EventTriggerManager")
      .Constructor<>()
      .Static("AddEvent", &EventTriggerManager::AddEvent)
      .Static("ClearEvent", &EventTriggerManager::ClearEvent)
      .Static("RemoveEvent", &EventTriggerManager::RemoveEvent);

  // A named builder instead of one chain, because the helpers take it by reference and add one
  // member per call.
  Class<UIEventPermeate> permeate(L, "UIEventPermeate");
  permeate.Base<Component>().Addable();
  // Lua names are case-sensitive, which keeps two sets apart: onDrag is the callback a script
  // assigns, OnDrag below is the component's handler, which a script calls with an event.
  AddCallbackField<&UIEventPermeate::onPointerDown>(permeate, "onPointerDown");
  AddCallbackField<&UIEventPermeate::onPointerUp>(permeate, "onPointerUp");
  AddCallbackField<&UIEventPermeate::onPointerClick>(permeate, "onPointerClick");
  AddCallbackField<&UIEventPermeate::onPointerEnter>(permeate, "onPointerEnter");
  AddCallbackField<&UIEventPermeate::onPointerExit>(permeate, "onPointerExit");
  AddCallbackField<&UIEventPermeate::onBeginDrag>(permeate, "onBeginDrag");
  AddCallbackField<&UIEventPermeate::onEndDrag>(permeate, "onEndDrag");
  AddCallbackField<&UIEventPermeate::onDrag>(permeate, "onDrag");
  // The handlers are bound as methods, so a script can forward an event it received to this
  // component.
  AddHandler<&UIEventPermeate::OnPointerDown>(permeate, "OnPointerDown");
  AddHandler<&UIEventPermeate::OnPointerUp>(permeate, "OnPointerUp");
  AddHandler<&UIEventPermeate::OnPointerClick>(permeate, "OnPointerClick");
  AddHandler<&UIEventPermeate::OnPointerEnter>(permeate, "OnPointerEnter");
  AddHandler<&UIEventPermeate::OnPointerExit>(permeate, "OnPointerExit");
  AddHandler<&UIEventPermeate::OnBeginDrag>(permeate, "OnBeginDrag");
  AddHandler<&UIEventPermeate::OnEndDrag>(permeate, "OnEndDrag");
  AddHandler<&UIEventPermeate::OnDrag>(permeate, "OnDrag");
}

}  // namespace tilehaven::lua
