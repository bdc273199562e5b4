// Toggles: an on/off control, optionally one of a toggle group.
#pragma once

#include <string>

#include "platform/handle.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace tilehaven {

class ToggleGroup;

class Toggle : public Selectable {
 public:
  std::string typeName() const override { return "Toggle"; }

  UiEvent<bool> onValueChanged;
  // The check mark; kept for templates (presenters read isOn).
  Handle<Graphic> graphic;

  bool isOn() const { return isOn_; }
  // Runs onValueChanged when the state changes. In a group that does not allow switching off,
  // the last toggle that is on stays on.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  ToggleGroup* group() const { return group_.get(); }
  void SetGroup(ToggleGroup* group);

  bool HandlesEvent(EventKind kind) const override;
  void OnUiEvent(EventKind kind, BaseEventData& data) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);

  bool isOn_ = true;
  Handle<ToggleGroup> group_;
};

}  // namespace tilehaven
