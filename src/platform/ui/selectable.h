// Selectables: the base of the interactive controls (button, toggle, slider, input field,
// drop-down, scroll bar): the interactable flag, pointer state and selection.
#pragma once

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/event_data.h"
#include "platform/ui/event_kind.h"

namespace tilehaven {

class Graphic;

class Selectable : public Component, public UiEventHandler {
 public:
  bool interactable = true;
  // The graphic that shows the control's state (a background image); kept for templates.
  Handle<Graphic> targetGraphic;

  // Interactable, active and enabled, and no canvas group above it switching interaction off.
  bool IsInteractable() const;
  bool isPointerInside() const { return pointerInside_; }
  bool isPointerDown() const { return pointerDown_; }
  bool hasSelection() const { return selected_; }
  // Makes this the event system's selected object.
  void Select();

  bool HandlesEvent(EventKind kind) const override;
  void OnUiEvent(EventKind kind, BaseEventData& data) override;

 protected:
  void OnDisable() override;

 private:
  bool pointerInside_ = false;
  bool pointerDown_ = false;
  bool selected_ = false;
};

}  // namespace tilehaven
