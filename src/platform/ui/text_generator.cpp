// Line breaking, alignment and visible-character counting of the text generator.
#include "platform/ui/text_generator.h"

#include <algorithm>

#include "platform/ui/unicode_text.h"

namespace tilehaven {
namespace {

// Rounding slack, so that a text exactly as wide or high as its rectangle fits.
constexpr float kSlack = 1e-3f;

float LineHeight(const TextGenerationSettings& settings) {
  return static_cast<float>(settings.fontSize) * kLineHeightEm * settings.lineSpacing;
}

bool IsWideAt(const std::vector<DecodedCharacter>& characters, std::size_t index) {
  return WidthClass(characters[index].codePoint) == GlyphWidth::Wide;
}

struct Breaker {
  const std::vector<DecodedCharacter>& characters;
  // Holds one entry more than there are characters, so an end index equal to the character count
  // can be looked up as well.
  std::vector<std::size_t> units;  // code-unit offset of each character, and the total at the end
  std::size_t textBytes;
  float em;

  float Advance(std::size_t index) const { return GlyphAdvanceEm(characters[index].codePoint) * em; }
  std::size_t ByteAt(std::size_t index) const { return index < characters.size() ? characters[index].byteOffset : textBytes; }

  // Builds the line from characters [start, end) and drops trailing spaces from both its end and
  // its width, so right-aligned or centred text is placed by its last drawn character.
  TextLine Make(std::size_t start, std::size_t end, std::size_t next) const {
    std::size_t drawnEnd = end;
    while (drawnEnd > start && characters[drawnEnd - 1].codePoint == U' ') --drawnEnd;
    TextLine line;
    line.startCharIdx = units[start];
    line.endCharIdx = units[drawnEnd];
    // The last line passes count + 1 as next, one past the final entry of units, hence the clamp.
    line.nextCharIdx = units[std::min(next, characters.size())];
    line.startByte = ByteAt(start);
    line.endByte = ByteAt(drawnEnd);
    for (std::size_t i = start; i < drawnEnd; ++i) line.width += Advance(i);
    return line;
  }
};

}  // namespace

// Every result is reset first, so a generator can be reused. stopCharIdx_ needs no reset because
// it is read only when stoppedEarly_ is set. BreakLines must run before Align, which needs the
// number and the widths of the lines.
void TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
  lines_.clear();
  visibleLines_ = 0;
  stoppedEarly_ = false;
  characterCount_ = Utf16Length(text);
  visibleCharacters_ = 0;
  // Empty text yields no line at all, so its preferred height is 0, whereas a lone line feed
  // yields two empty lines.
  if (text.empty()) return;
  BreakLines(text, settings);
  Align(settings);
}

void TextGenerator::BreakLines(std::string_view text, const TextGenerationSettings& settings) {
  std::vector<DecodedCharacter> characters = DecodeUtf8(text);
  Breaker breaker{characters, {}, text.size(), static_cast<float>(settings.fontSize)};
  breaker.units.reserve(characters.size() + 1);
  std::size_t total = 0;
  for (const DecodedCharacter& character : characters) {
    breaker.units.push_back(total);
    total += static_cast<std::size_t>(character.codeUnits);
  }
  breaker.units.push_back(total);

  const bool wrap = settings.horizontalOverflow == HorizontalWrapMode::Wrap;
  const float maxWidth = settings.generationExtents.x;
  const std::size_t count = characters.size();
  std::size_t start = 0;
  // The comparison includes count so that text ending in a line feed gets a final empty line: for
  // "a\n" the second pass starts at 2, finds no characters and pushes an empty line.
  while (start <= count) {
    float width = 0;
    std::size_t breakEnd = start, breakNext = start;  // the last break opportunity on this line
    // These values stand when the line runs to the end of the text; next = count + 1 is what ends
    // the outer loop.
    std::size_t end = count, next = count + 1;
    for (std::size_t i = start; i < count; ++i) {
      char32_t c = characters[i].codePoint;
      if (c == U'\n') {
        end = i;
        next = i + 1;
        break;
      }
      float advance = breaker.Advance(i);
      // Spaces and zero-width characters never start a new line. With a font size of 14 a narrow
      // character advances 7, so "ab cd" in a width of 28 reaches exactly 28 at "c" and overflows
      // at "d"; the line then ends at the space and the next one starts at "c".
      if (wrap && c != U' ' && advance > 0 && width + advance > maxWidth + kSlack) {
        // A wide character on either side allows a break right here, which keeps more on the line
        // than going back to an earlier opportunity.
        if (i > start && (IsWideAt(characters, i) || IsWideAt(characters, i - 1))) {
          end = next = i;
        } else if (breakEnd > start) {
          // A space at the very start of the line does not count as an opportunity, since breaking
          // there would leave the line empty; the word is split instead.
          end = breakEnd;
          next = breakNext;
        } else if (i > start) {
          end = next = i;
        } else {
          // Not even the first character fits. Breaking here would set next to start and loop
          // forever, so the layout ends, keeping the lines already made.
          stoppedEarly_ = true;
          stopCharIdx_ = breaker.units[i];
          return;
        }
        break;
      }
      if (c == U' ') {
        breakEnd = i;
        breakNext = i + 1;
      } else if (i > start && (IsWideAt(characters, i) || IsWideAt(characters, i - 1))) {
        // Nothing is consumed at such a break, so the line's end and the next line's start
        // coincide; at a space they differ by one.
        breakEnd = breakNext = i;
      }
      width += advance;
    }
    lines_.push_back(breaker.Make(start, end, next));
    start = next;
  }
}

void TextGenerator::Align(const TextGenerationSettings& settings) {
  const float lineHeight = LineHeight(settings);
  const Vector2 extents = settings.generationExtents;
  int visible = static_cast<int>(lines_.size());
  if (settings.verticalOverflow == VerticalWrapMode::Truncate) {
    // Counts whole lines from the top. With a line height of 16.8 and a rectangle 40 high, two
    // lines (33.6) fit and a third (50.4) does not.
    visible = 0;
    while (visible < static_cast<int>(lines_.size()) && (visible + 1) * lineHeight <= extents.y + kSlack) ++visible;
  }
  visibleLines_ = visible;
  float blockHeight = static_cast<float>(visible) * lineHeight;
  // Only visible lines make up the aligned block. With vertical overflow it can be higher than the
  // rectangle, which makes the difference negative.
  float top = (extents.y - blockHeight) * VerticalFractionFromTop(settings.textAnchor);
  // Hidden lines are positioned too, continuing below the visible ones.
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    TextLine& line = lines_[k];
    line.height = lineHeight;
    line.topY = top + static_cast<float>(k) * lineHeight;
    line.x = (extents.x - line.width) * HorizontalFraction(settings.textAnchor);
  }
  if (visible < static_cast<int>(lines_.size())) {
    // The start of the first hidden line lies after the break before it, so a consumed space or
    // line feed counts as visible.
    visibleCharacters_ = lines_[static_cast<std::size_t>(visible)].startCharIdx;
  } else {
    visibleCharacters_ = stoppedEarly_ ? stopCharIdx_ : characterCount_;
  }
}

// With wrapping off only line feeds end a line, so this is the width of the widest one, without
// trailing spaces.
float TextGenerator::PreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
  TextGenerationSettings unbounded = settings;
  unbounded.horizontalOverflow = HorizontalWrapMode::Overflow;
  unbounded.verticalOverflow = VerticalWrapMode::Overflow;
  TextGenerator generator;
  generator.Populate(text, unbounded);
  float width = 0;
  for (const TextLine& line : generator.lines()) width = std::max(width, line.width);
  return width;
}

// Horizontal wrapping stays as given, so the extents' width matters while their height does not.
float TextGenerator::PreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
  TextGenerationSettings unbounded = settings;
  unbounded.verticalOverflow = VerticalWrapMode::Overflow;
  TextGenerator generator;
  generator.Populate(text, unbounded);
  return static_cast<float>(generator.lines().size()) * LineHeight(settings);
}

}  // namespace tilehaven
