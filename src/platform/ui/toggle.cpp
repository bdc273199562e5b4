// Toggle state, toggle groups and their rules.
#include "platform/ui/toggle.h"

#include <algorithm>

#include "platform/ui/event_data.h"
#include "platform/ui/toggle_group.h"

namespace tilehaven {

// ---- Toggle -----------------------------------------------------------------------------

void Toggle::SetIsOn(bool on) { Set(on, true); }
// The silence extends to the group: toggles switched off because this one came on do not run their
// events either.
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

// The new state is stored before anyone is told, so listeners of the toggles being switched off
// already see this one on. Its own event runs last.
void Toggle::Set(bool on, bool notify) {
  if (on == isOn_) return;
  ToggleGroup* owner = group();
  // Refuses to switch off the only toggle that is on. The rule binds only while this toggle is
  // active and enabled.
  if (!on && owner != nullptr && isActiveAndEnabled() && !owner->allowSwitchOff) {
    bool anotherOn = false;
    for (Toggle* other : owner->ActiveToggles()) anotherOn = anotherOn || other != this;
    if (!anotherOn) return;
  }
  isOn_ = on;
  if (on && owner != nullptr && isActiveAndEnabled()) owner->NotifyToggleOn(*this, notify);
  if (notify) onValueChanged.Invoke(on);
}

// Leaves the old group before joining the new one. An inactive toggle only remembers its group and
// is registered by OnEnable. A toggle that joins while on switches the others off, with their
// events.
void Toggle::SetGroup(ToggleGroup* group) {
  if (ToggleGroup* old = group_.get()) old->Unregister(*this);
  group_ = group != nullptr ? group->handle<ToggleGroup>() : Handle<ToggleGroup>();
  if (group != nullptr && isActiveAndEnabled()) {
    group->Register(*this);
    if (isOn_) group->NotifyToggleOn(*this, true);
  }
}

void Toggle::OnEnable() {
  if (ToggleGroup* owner = group()) owner->Register(*this);
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  if (ToggleGroup* owner = group()) owner->Unregister(*this);
}

bool Toggle::HandlesEvent(EventKind kind) const {
  return kind == EventKind::PointerClick || kind == EventKind::Submit || Selectable::HandlesEvent(kind);
}

void Toggle::OnUiEvent(EventKind kind, BaseEventData& data) {
  if (kind == EventKind::PointerClick || kind == EventKind::Submit) {
    // An event without pointer data, such as a submit, counts as a left click; other mouse buttons
    // are swallowed without effect.
    auto* pointer = dynamic_cast<PointerEventData*>(&data);
    bool left = pointer == nullptr || pointer->button == PointerButton::Left;
    if (left && IsInteractable()) SetIsOn(!isOn_);
    return;
  }
  Selectable::OnUiEvent(kind, data);
}

// ---- ToggleGroup ------------------------------------------------------------------------

void ToggleGroup::Register(Toggle& toggle) {
  // SetGroup and OnEnable can both register the same toggle, so a known one is not added twice.
  for (const Handle<Toggle>& known : toggles_) {
    if (known.get() == &toggle) return;
  }
  toggles_.push_back(toggle.handle<Toggle>());
}

void ToggleGroup::Unregister(Toggle& toggle) {
  // Handles whose toggle is gone are cleared out along the way.
  std::erase_if(toggles_, [&toggle](const Handle<Toggle>& known) { return known.get() == &toggle || !known.alive(); });
}

// Returns a fresh list, so listeners that register or unregister toggles do not disturb a loop
// over it.
std::vector<Toggle*> ToggleGroup::toggles() const {
  std::vector<Toggle*> result;
  for (const Handle<Toggle>& known : toggles_) {
    if (Toggle* toggle = known.get()) result.push_back(toggle);
  }
  return result;
}

// Active means on here, not enabled; the order is that of registration.
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> result;
  for (Toggle* toggle : toggles()) {
    if (toggle->isOn()) result.push_back(toggle);
  }
  return result;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

void ToggleGroup::NotifyToggleOn(Toggle& toggle, bool notify) {
  for (Toggle* other : toggles()) {
    if (other == &toggle || !other->isOn()) continue;
    other->isOn_ = false;
    if (notify) other->onValueChanged.Invoke(false);
  }
}

// Writes the state directly instead of going through Toggle::Set, which would refuse the last one.
// The group can thus end up with none on even when allowSwitchOff is false.
void ToggleGroup::SetAllTogglesOff(bool notify) {
  for (Toggle* toggle : toggles()) {
    if (!toggle->isOn()) continue;
    toggle->isOn_ = false;
    if (notify) toggle->onValueChanged.Invoke(false);
  }
}

// The toggle registered first wins: with A, B and C on, B and C are switched off, and Set accepts
// this because A stays on. With none on, the first is switched on.
void ToggleGroup::EnsureValidState() {
  std::vector<Toggle*> on = ActiveToggles();
  if (on.size() > 1) {
    for (std::size_t i = 1; i < on.size(); ++i) on[i]->Set(false, true);
  } else if (on.empty() && !allowSwitchOff && !toggles_.empty()) {
    // toggles_ may hold nothing but dead handles, so the list of live toggles is checked again.
    if (Toggle* first = toggles().empty() ? nullptr : toggles().front()) first->Set(true, true);
  }
}

void ToggleGroup::Start() { EnsureValidState(); }

}  // namespace tilehaven
