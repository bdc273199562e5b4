// Buttons: run their click event when clicked (left button) or submitted while interactable.
#pragma once

#include <string>

#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace tilehaven {

class Button : public Selectable {
 public:
  std::string typeName() const override { return "Button"; }

  UiEvent<> onClick;

  bool HandlesEvent(EventKind kind) const override;
  void OnUiEvent(EventKind kind, BaseEventData& data) override;

 private:
  void Press();
};

}  // namespace tilehaven
