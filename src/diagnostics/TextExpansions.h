// TextExpansions: shortening a UI text with "..." to what its rectangle shows.
//
// SetTextWithEllipsis trims the value, lays it out with the text's own settings in its current
// rectangle and, when fewer characters are visible than the value has, keeps the visible ones
// less one (all of them when those hold a Chinese character, "[一-龥]") followed by "...". Counts
// are in 16-bit code units. A layout that shows nothing at all leaves the value whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tilehaven {
class Text;
}

class TextExpansions {
 public:
  // An empty or absent value is set as it is (empty).
  static void SetTextWithEllipsis(tilehaven::Text& text, const std::optional<std::string>& value);
  // Whether the text holds a character from U+4E00 to U+9FA5.
  static bool IsContainChinese(std::string_view text);
};
