// Input fields: editable text with a character limit and a content type that filters typing.
//
// A click (or submit) focuses the field; typed text goes in at the end, character by character,
// each one checked against the content type and the limit (counted in 16-bit code units, 0 for
// none). Submitting runs onSubmit then onEndEdit and leaves the field; losing the focus any other
// way runs onEndEdit. Text set by code is cut to the limit but not filtered. Every change of the
// text runs onValueChanged and refreshes the text label (masked for passwords and PINs) and the
// placeholder (shown only while the text is empty).
#pragma once

#include <string>
#include <string_view>

#include "platform/handle.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace tilehaven {

class Text;
class Graphic;

enum class ContentType : int {
  Standard = 0,
  Autocorrected = 1,
  IntegerNumber = 2,
  DecimalNumber = 3,
  Alphanumeric = 4,
  Name = 5,
  EmailAddress = 6,
  Password = 7,
  Pin = 8,
  Custom = 9,
};
enum class LineType : int { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };

class InputField : public Selectable {
 public:
  std::string typeName() const override { return "InputField"; }

  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onEndEdit;
  UiEvent<const std::string&> onSubmit;
  Handle<Text> textComponent;
  Handle<Graphic> placeholder;
  int characterLimit = 0;
  ContentType contentType = ContentType::Standard;
  LineType lineType = LineType::SingleLine;
  bool readOnly = false;

  const std::string& text() const { return text_; }
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);
  bool isFocused() const { return focused_; }

  void ActivateInputField();
  void DeactivateInputField();
  // Typing while focused: each character is filtered; a line feed submits a single-line field.
  void AppendText(std::string_view typed);
  void Backspace();
  // Enter while focused.
  void Submit();

  bool HandlesEvent(EventKind kind) const override;
  void OnUiEvent(EventKind kind, BaseEventData& data) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool Accepts(const std::string& current, char32_t character) const;
  void Change(std::string text, bool notify);
  void Refresh();

  std::string text_;
  bool focused_ = false;
};

}  // namespace tilehaven
