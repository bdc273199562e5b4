// Toggle groups: at most one toggle of the group is on.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

namespace tilehaven {

class Toggle;

class ToggleGroup : public Component {
 public:
  std::string typeName() const override { return "ToggleGroup"; }

  // False: one toggle always stays on.
  bool allowSwitchOff = false;

  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  std::vector<Toggle*> toggles() const;
  void SetAllTogglesOff(bool notify = true);

 protected:
  void Start() override;

 private:
  friend class Toggle;
  void Register(Toggle& toggle);
  void Unregister(Toggle& toggle);
  // Turns the others off when one turns on.
  void NotifyToggleOn(Toggle& toggle, bool notify);
  // On start: without switching off, exactly one toggle is on.
  void EnsureValidState();

  std::vector<Handle<Toggle>> toggles_;
};

}  // namespace tilehaven
