// Selectable state: pointer inside and down, selection on press.
#include "platform/ui/selectable.h"

#include "platform/scene_object.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/event_system.h"

namespace tilehaven {

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::EffectOn(sceneObject()).interactable;
}

void Selectable::Select() {
  // The selected_ flag is not touched here; it changes when the Select or Deselect event arrives.
  // With no current event system the call does nothing.
  if (EventSystem* system = EventSystem::current()) system->SetSelectedObject(&sceneObject());
}

bool Selectable::HandlesEvent(EventKind kind) const {
  switch (kind) {
    case EventKind::PointerEnter:
    case EventKind::PointerExit:
    case EventKind::PointerDown:
    case EventKind::PointerUp:
    case EventKind::Select:
    case EventKind::Deselect: return true;
    default: return false;
  }
}

void Selectable::OnUiEvent(EventKind kind, BaseEventData& data) {
  // May be null, which matters for PointerDown and PointerUp alone; the other cases never look at
  // the pointer.
  auto* pointer = dynamic_cast<PointerEventData*>(&data);
  switch (kind) {
    case EventKind::PointerEnter: pointerInside_ = true; break;
    case EventKind::PointerExit: pointerInside_ = false; break;
    case EventKind::PointerDown:
      if (pointer == nullptr || pointer->button != PointerButton::Left) break;
      if (IsInteractable()) Select();
      pointerDown_ = true;
      break;
    case EventKind::PointerUp:
      if (pointer != nullptr && pointer->button == PointerButton::Left) pointerDown_ = false;
      break;
    case EventKind::Select: selected_ = true; break;
    case EventKind::Deselect: selected_ = false; break;
    default: break;
  }
}

// A disabled control could otherwise come back still reporting a pointer inside or held down, if
// the matching exit or release never reached it. The selected_ flag is kept, since Deselect is
// what clears it.
void Selectable::OnDisable() { pointerInside_ = pointerDown_ = false; }

}  // namespace tilehaven
