// UIEventPermeate: its callbacks, then the pass-through to the element underneath.
#include "lua_host/UIEventPermeate.h"

#include <algorithm>
#include <vector>

#include "platform/scene_object.h"
#include "platform/ui/event_data.h"
#include "platform/ui/event_delivery.h"
#include "platform/ui/event_system.h"

namespace {

// The objects whose permeate is handing an event on right now (deliveries nest).
std::vector<const tilehaven::SceneObject*> passing;

}  // namespace

// Maps a kind to its callback list. Null means the kind is not supported: HandlesEvent answers
// from it and Receive returns on it, so a case added here makes both accept the new kind.
const UIEventPermeate::Callbacks* UIEventPermeate::CallbacksFor(tilehaven::EventKind kind) const {
  using tilehaven::EventKind;
  switch (kind) {
    case EventKind::PointerDown: return &onPointerDown;
    case EventKind::PointerUp: return &onPointerUp;
    case EventKind::PointerClick: return &onPointerClick;
    case EventKind::PointerEnter: return &onPointerEnter;
    case EventKind::PointerExit: return &onPointerExit;
    case EventKind::BeginDrag: return &onBeginDrag;
    case EventKind::EndDrag: return &onEndDrag;
    case EventKind::Drag: return &onDrag;
    default: return nullptr;
  }
}

void UIEventPermeate::OnUiEvent(tilehaven::EventKind kind, tilehaven::BaseEventData& data) {
  // Other records are dropped, because the pass-through needs a pointer position and the current
  // hit.
  if (auto* pointer = dynamic_cast<tilehaven::PointerEventData*>(&data)) Receive(kind, *pointer);
}

void UIEventPermeate::Receive(tilehaven::EventKind kind, tilehaven::PointerEventData& eventData) {
  const Callbacks* callbacks = CallbacksFor(kind);
  if (callbacks == nullptr) return;
  // A copy: a callback may replace the list it runs from.
  Callbacks run = *callbacks;
  // Runs before the raycast, which therefore sees the scene as the callbacks left it; an exception
  // from one of them skips the pass-through.
  run.Invoke();
  PassThrough(kind, eventData);
}

void UIEventPermeate::PassThrough(tilehaven::EventKind kind, tilehaven::PointerEventData& eventData) {
  tilehaven::EventSystem* events = tilehaven::EventSystem::current();
  if (events == nullptr) return;
  std::vector<tilehaven::RaycastResult> hits = events->RaycastAll(eventData.position);
  if (hits.empty()) return;
  const tilehaven::SceneObject* current = eventData.currentHit();
  const tilehaven::SceneObject& own = sceneObject();
  for (const tilehaven::RaycastResult& hit : hits) {
    tilehaven::SceneObject* element = hit.sceneObject.get();
    // A handle may resolve to null, so that is tested before the name is read.
    if (element == nullptr || element == current || element == &own || element->name() == own.name()) continue;
    if (std::find(passing.begin(), passing.end(), element) != passing.end()) continue;
    // If one overlay passes an event to a second, the nested call in the second finds the first in
    // this list and goes on to the next hit.
    passing.push_back(&own);
    try {
      tilehaven::EventDelivery::Execute(*element, eventData, kind);
    } catch (...) {
      // The entry has to go on this path too, or the object would be skipped as a target in later
      // events.
      passing.pop_back();
      throw;
    }
    passing.pop_back();
    return;
  }
}
