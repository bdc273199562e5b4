// The ellipsis rule on the text generator's layout.
#include "diagnostics/TextExpansions.h"

#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/text_generator.h"
#include "platform/ui/unicode_text.h"
#include "platform/util/composite_format.h"
#include "platform/util/white_space.h"

// Shortens a UI text to what its rectangle can show. The trimmed value is laid out by a text
// generator, the visible count is compared with the full length, and a cut value ends in an
// ellipsis. The check for Chinese characters decides how many visible characters survive the cut.
bool TextExpansions::IsContainChinese(std::string_view text) {
  for (const tilehaven::DecodedCharacter& character : tilehaven::DecodeUtf8(text)) {
    if (character.codePoint >= U'\u4E00' && character.codePoint <= U'\u9FA5') return true;
  }
  return false;
}

void TextExpansions::SetTextWithEllipsis(tilehaven::Text& text, const std::optional<std::string>& value) {
  if (!value || value->empty()) {
    text.text = value.value_or("");
    return;
  }
  std::string trimmed(tilehaven::TrimWhiteSpace(*value));
  tilehaven::RectTransform* rect = text.rectTransform();
  tilehaven::TextGenerator generator;
  // A text without a rectangle is laid out in a default-constructed size.
  generator.Populate(trimmed, text.GetGenerationSettings(rect != nullptr ? rect->rect().size() : tilehaven::Vector2{}));
  std::size_t length = tilehaven::Utf16Length(trimmed);
  auto visible = static_cast<std::size_t>(generator.characterCountVisible());
  // Taking zero as "everything fits" also keeps the unsigned subtraction below from wrapping
  // around.
  if (visible == 0) visible = length;
  if (visible < length) {
    // With 10 units of which 6 are visible, 5 are kept; if those 5 hold a Chinese character, 6
    // are. A Chinese character only in the sixth place does not count.
    std::string kept = tilehaven::Utf16Prefix(trimmed, visible - 1);
    if (IsContainChinese(kept)) kept = tilehaven::Utf16Prefix(trimmed, visible);
    trimmed = tilehaven::Format("{0}...", kept);
  }
  text.text = trimmed;
}
