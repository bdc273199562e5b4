// Drop-down options, value rules and the open/closed list.
#include "platform/ui/dropdown.h"

#include <algorithm>
#include <utility>

#include "platform/ui/event_data.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace tilehaven {

// Keeps an option list, a chosen index and the caption in step. SetValue, SetValueWithoutNotify
// and SelectOption go through Set, which clamps, drops non-changes and may notify; the methods
// that edit the list write to the members directly and do not notify. Either way RefreshShownValue
// then copies the chosen option to the caption. UI events here only open or close the list.
void Dropdown::SetOptions(std::vector<OptionData> options) {
  options_ = std::move(options);
  // With value 5 and three new options the value becomes 2. The empty list is a separate case
  // because clamp needs an upper bound that is not below the lower one.
  value_ = options_.empty() ? 0 : std::clamp(value_, 0, static_cast<int>(options_.size()) - 1);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) options_.push_back({text, {}});
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::Set(int value, bool notify) {
  if (options_.empty()) return;
  int clamped = std::clamp(value, 0, static_cast<int>(options_.size()) - 1);
  // Compared after clamping: asking for 9 when the last of three options is already chosen changes
  // nothing and notifies nobody.
  if (clamped == value_) return;
  value_ = clamped;
  RefreshShownValue();
  // Runs last, so listeners find the new value and caption in place.
  if (notify) onValueChanged.Invoke(value_);
}

void Dropdown::SetValue(int value) { Set(value, true); }
void Dropdown::SetValueWithoutNotify(int value) { Set(value, false); }

void Dropdown::RefreshShownValue() {
  // Indexing relies on value_ being within a non-empty list, so change the options and the value
  // together before calling this.
  const OptionData* shown = options_.empty() ? nullptr : &options_[static_cast<std::size_t>(value_)];
  if (Text* caption = captionText.get()) caption->text = shown != nullptr ? shown->text : std::string();
  if (Image* picture = captionImage.get()) {
    picture->sprite = shown != nullptr ? shown->image : std::string();
    // An option without a sprite name turns the picture off, and a later one with a name turns it
    // on again.
    picture->SetEnabled(!picture->sprite.empty());
  }
}

void Dropdown::Show() {
  if (IsInteractable()) expanded_ = true;
}

void Dropdown::Hide() { expanded_ = false; }

void Dropdown::SelectOption(int index) {
  // Choosing the current option again sends no change but still closes the list.
  SetValue(index);
  Hide();
}

bool Dropdown::HandlesEvent(EventKind kind) const {
  return kind == EventKind::PointerClick || kind == EventKind::Submit || kind == EventKind::Cancel || Selectable::HandlesEvent(kind);
}

void Dropdown::OnUiEvent(EventKind kind, BaseEventData& data) {
  switch (kind) {
    case EventKind::PointerClick: {
      auto* pointer = dynamic_cast<PointerEventData*>(&data);
      if (pointer == nullptr || pointer->button != PointerButton::Left) return;
      if (expanded_) {
        Hide();
      } else {
        Show();
      }
      return;
    }
    case EventKind::Submit: Show(); return;
    case EventKind::Cancel: Hide(); return;
    default: Selectable::OnUiEvent(kind, data);
  }
}

void Dropdown::OnEnable() { RefreshShownValue(); }

}  // namespace tilehaven
