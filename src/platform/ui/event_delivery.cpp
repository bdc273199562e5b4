// UI event delivery to handler components.
#include "platform/ui/event_delivery.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/engine_impl.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

// Decides which components take an event and calls them. This helper is the one test for that:
// active and enabled, a UiEventHandler, and willing to take the kind. CanHandle and Execute both
// use it, so the search up the hierarchy and the delivery follow the same rule. ExecuteHierarchy
// first picks one object with GetEventHandler and then delivers to that object alone.
UiEventHandler* HandlerOf(Component& component, EventKind kind) {
  if (!component.isActiveAndEnabled()) return nullptr;
  auto* handler = dynamic_cast<UiEventHandler*>(&component);
  return handler != nullptr && handler->HandlesEvent(kind) ? handler : nullptr;
}

}  // namespace

bool EventDelivery::CanHandle(const SceneObject& object, EventKind kind) {
  for (const auto& component : object.components()) {
    if (HandlerOf(*component, kind) != nullptr) return true;
  }
  return false;
}

bool EventDelivery::Execute(SceneObject& target, BaseEventData& data, EventKind kind) {
  // Most objects handle nothing of most kinds (the selected object gets UpdateSelected every frame).
  if (target.destroyed() || !CanHandle(target, kind)) return false;
  // A copy: a handler may add or remove components of its object.
  std::vector<std::shared_ptr<Component>> components = target.components();
  bool handled = false;
  for (const auto& component : components) {
    // Asked again just before each call, because an earlier handler may have disabled this
    // component. The shared pointers in the copy keep a removed component alive until the loop
    // ends.
    UiEventHandler* handler = HandlerOf(*component, kind);
    if (handler == nullptr) continue;
    // Set before the call, so a handler that throws still counts as having taken the event.
    handled = true;
    try {
      handler->OnUiEvent(kind, data);
    } catch (...) {
      ReportException("  at " + component->typeName() + " " + std::string(EventKindName(kind)) + " (" + target.transform().path() + ")");
    }
  }
  return handled;
}

SceneObject* EventDelivery::GetEventHandler(SceneObject* from, EventKind kind) {
  // The search includes the starting object itself; a null start gives no handler.
  for (Transform* at = from != nullptr ? &from->transform() : nullptr; at != nullptr; at = at->parent()) {
    if (CanHandle(at->sceneObject(), kind)) return &at->sceneObject();
  }
  return nullptr;
}

SceneObject* EventDelivery::ExecuteHierarchy(SceneObject* from, BaseEventData& data, EventKind kind) {
  SceneObject* handler = GetEventHandler(from, kind);
  if (handler != nullptr) Execute(*handler, data, kind);
  return handler;
}

}  // namespace tilehaven
