// Button clicks and submits.
#include "platform/ui/button.h"

#include "platform/ui/event_data.h"

namespace tilehaven {

// Turns a left click or a submit into onClick and leaves other event kinds to Selectable. Both
// routes end in Press, which checks IsInteractable at that moment and otherwise does nothing.
bool Button::HandlesEvent(EventKind kind) const {
  return kind == EventKind::PointerClick || kind == EventKind::Submit || Selectable::HandlesEvent(kind);
}

void Button::OnUiEvent(EventKind kind, BaseEventData& data) {
  if (kind == EventKind::PointerClick) {
    auto* pointer = dynamic_cast<PointerEventData*>(&data);
    // Clicks with other buttons end here without reaching Selectable.
    if (pointer != nullptr && pointer->button == PointerButton::Left) Press();
  } else if (kind == EventKind::Submit) {
    Press();
  } else {
    Selectable::OnUiEvent(kind, data);
  }
}

void Button::Press() {
  if (IsInteractable()) onClick.Invoke();
}

}  // namespace tilehaven
