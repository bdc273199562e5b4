// Input field editing, filtering by content type, focus and its events.
#include "platform/ui/input_field.h"

#include <algorithm>
#include <utility>

#include "platform/ui/event_data.h"
#include "platform/ui/text.h"
#include "platform/ui/unicode_text.h"

namespace tilehaven {
namespace {

bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// The text before c decides. One @ is allowed in the whole address, and a dot may neither come
// first nor follow another dot: after "a." a second dot is refused.
bool AcceptsEmail(const std::string& current, char32_t c) {
  static constexpr std::u32string_view kSymbols = U"!#$%&'*+-/=?^_`{|}~";
  if (IsAsciiLetter(c) || IsDigit(c) || kSymbols.find(c) != std::u32string_view::npos) return true;
  if (c == U'@') return !Contains(current, '@');
  if (c == U'.') return !current.empty() && current.back() != '.';
  return false;
}

}  // namespace

// Judges a character by the text before it, which suffices because typing adds only at the end. A
// minus sign therefore passes only while that text is empty.
bool InputField::Accepts(const std::string& current, char32_t c) const {
  if (c == U'\n' || c == U'\r') return lineType == LineType::MultiLineNewline && c == U'\n';
  if (WidthClass(c) == GlyphWidth::Zero) return false;
  switch (contentType) {
    case ContentType::IntegerNumber: return IsDigit(c) || (c == U'-' && current.empty());
    case ContentType::DecimalNumber: return IsDigit(c) || (c == U'-' && current.empty()) || (c == U'.' && !Contains(current, '.'));
    case ContentType::Pin: return IsDigit(c);
    case ContentType::Alphanumeric: return IsAsciiLetter(c) || IsDigit(c);
    case ContentType::Name: return c == U' ' || c == U'\'' || IsAsciiLetter(c) || c >= 0x80;
    case ContentType::EmailAddress: return AcceptsEmail(current, c);
    default: return true;
  }
}

void InputField::SetText(std::string text) { Change(std::move(text), true); }
void InputField::SetTextWithoutNotify(std::string text) { Change(std::move(text), false); }

// The text is cut before the comparison, so with a limit of 3 and "abc" held, setting "abcd"
// counts as no change and runs nothing. The label is refreshed before the listeners run, so they
// find the field and its label in agreement.
void InputField::Change(std::string text, bool notify) {
  if (characterLimit > 0) text = Utf16Prefix(text, static_cast<std::size_t>(characterLimit));
  if (text == text_) return;
  text_ = std::move(text);
  Refresh();
  if (notify) onValueChanged.Invoke(text_);
}

// Works on a copy and stores it once, so a pasted run of characters runs onValueChanged once
// rather than per character.
void InputField::AppendText(std::string_view typed) {
  if (!focused_ || readOnly) return;
  std::string result = text_;
  for (const DecodedCharacter& character : DecodeUtf8(typed)) {
    if ((character.codePoint == U'\n' || character.codePoint == U'\r') && lineType != LineType::MultiLineNewline) {
      // Stores what came before the line break so that onSubmit receives it. Characters after the
      // break are dropped.
      Change(result, true);
      Submit();
      return;
    }
    if (!Accepts(result, character.codePoint)) continue;
    if (characterLimit > 0 &&
        Utf16Length(result) + static_cast<std::size_t>(character.codeUnits) > static_cast<std::size_t>(characterLimit)) {
      // Stops at the first character that does not fit, even if a shorter one follows: with a
      // limit of 5 and 4 units used, an emoji of 2 units ends the typing.
      break;
    }
    std::string_view bytes = typed.substr(character.byteOffset, character.byteLength);
    // Names start each word with a capital.
    if (contentType == ContentType::Name && (result.empty() || result.back() == ' ') && character.codePoint >= U'a' &&
        character.codePoint <= U'z') {
      result += static_cast<char>(bytes[0] - 'a' + 'A');
    } else {
      result += bytes;
    }
  }
  Change(std::move(result), true);
}

void InputField::Backspace() {
  if (!focused_ || readOnly || text_.empty()) return;
  std::vector<DecodedCharacter> characters = DecodeUtf8(text_);
  // Cuts at the first byte of the last character, so a multi-byte character goes whole: "aé" keeps
  // 1 of its 3 bytes.
  Change(text_.substr(0, characters.back().byteOffset), true);
}

void InputField::ActivateInputField() {
  if (!IsInteractable()) return;
  focused_ = true;
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::Submit() {
  if (!focused_) return;
  // Focus is cleared before the callbacks. If one of them deselects the field,
  // DeactivateInputField returns at once and onEndEdit does not run a second time.
  focused_ = false;
  onSubmit.Invoke(text_);
  onEndEdit.Invoke(text_);
}

void InputField::Refresh() {
  if (Text* label = textComponent.get()) {
    bool masked = contentType == ContentType::Password || contentType == ContentType::Pin;
    label->text = masked ? std::string(Utf16Length(text_), '*') : text_;
  }
  if (Graphic* hint = placeholder.get()) hint->SetEnabled(text_.empty());
}

bool InputField::HandlesEvent(EventKind kind) const {
  return kind == EventKind::PointerClick || kind == EventKind::Submit || kind == EventKind::Cancel || Selectable::HandlesEvent(kind);
}

void InputField::OnUiEvent(EventKind kind, BaseEventData& data) {
  switch (kind) {
    case EventKind::PointerClick: {
      auto* pointer = dynamic_cast<PointerEventData*>(&data);
      if (pointer != nullptr && pointer->button == PointerButton::Left) ActivateInputField();
      return;
    }
    case EventKind::Submit:
      if (focused_) {
        Submit();
      } else {
        ActivateInputField();
      }
      return;
    case EventKind::Cancel: DeactivateInputField(); return;
    case EventKind::Deselect:
      Selectable::OnUiEvent(kind, data);
      DeactivateInputField();
      return;
    default: Selectable::OnUiEvent(kind, data);
  }
}

// Covers a label or placeholder assigned since the last change of text, as assigning the handles
// refreshes nothing by itself.
void InputField::OnEnable() { Refresh(); }

void InputField::OnDisable() {
  Selectable::OnDisable();
  focused_ = false;
}

}  // namespace tilehaven
