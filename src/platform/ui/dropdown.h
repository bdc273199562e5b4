// Drop-downs: a list of options of which one (value) is chosen and shown in the caption.
//
// The value is an index into the options, kept within them; onValueChanged runs when it changes.
// A click opens or closes the list (expanded); choosing an option sets the value and closes it.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace tilehaven {

class Image;
class Text;

class Dropdown : public Selectable {
 public:
  std::string typeName() const override { return "Dropdown"; }

  struct OptionData {
    std::string text;
    std::string image;  // a sprite name
  };

  UiEvent<int> onValueChanged;
  Handle<Text> captionText;
  Handle<Image> captionImage;

  const std::vector<OptionData>& options() const { return options_; }
  void SetOptions(std::vector<OptionData> options);
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<OptionData>& options);
  // Removes every option; the value goes back to 0.
  void ClearOptions();

  int value() const { return value_; }
  void SetValue(int value);
  void SetValueWithoutNotify(int value);
  // Shows the chosen option in the caption.
  void RefreshShownValue();

  bool expanded() const { return expanded_; }
  void Show();
  void Hide();
  // What a click on an option of the open list does.
  void SelectOption(int index);

  bool HandlesEvent(EventKind kind) const override;
  void OnUiEvent(EventKind kind, BaseEventData& data) override;

 protected:
  void OnEnable() override;

 private:
  void Set(int value, bool notify);

  std::vector<OptionData> options_;
  int value_ = 0;
  bool expanded_ = false;
};

}  // namespace tilehaven
