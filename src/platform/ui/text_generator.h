// The text generator: lays a string out in a rectangle and tells what stays visible.
//
// Metrics are fixed so that layouts are reproducible: a narrow character advances 0.5 em, a
// wide (CJK, full-width) one 1.0 em, a zero-width one nothing (unicode_text.h); one em is the
// font size in pixels; a line is 1.2 em times the line spacing high. The font and its style do
// not change the metrics.
//
// Wrapping breaks a line at a space (the space is consumed), between two characters of which one
// is wide, or, for a word longer than the line, inside the word. Spaces may hang past the edge.
// A character that does not fit even on an empty line ends the layout there. With vertical
// truncation only lines that fit entirely are visible.
//
// The visible character count is the number of code units from the start of the text up to the
// first character that is not shown: everything before it is on a visible line or is a break
// between visible lines. A text whose every line is visible counts whole.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/vector3.h"

namespace tilehaven {

enum class FontStyle : int { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
enum class HorizontalWrapMode : int { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode : int { Truncate = 0, Overflow = 1 };

inline constexpr float kLineHeightEm = 1.2f;

struct TextGenerationSettings {
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  TextAnchor textAnchor = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  Vector2 generationExtents{};  // the rectangle's size
};

struct TextLine {
  std::size_t startCharIdx = 0;  // code units
  std::size_t endCharIdx = 0;    // code units, one past the last character drawn
  std::size_t startByte = 0;
  std::size_t endByte = 0;      // one past the last byte drawn (trailing spaces excluded)
  std::size_t nextCharIdx = 0;  // where the following line starts (after a consumed break)
  float width = 0;              // of the drawn characters
  float x = 0;                  // left edge, from the rectangle's left, after alignment
  float topY = 0;               // top edge, downwards from the rectangle's top, after alignment
  float height = 0;
};

class TextGenerator {
 public:
  void Populate(std::string_view text, const TextGenerationSettings& settings);

  // Every laid-out line; the first `visibleLineCount()` of them are visible.
  const std::vector<TextLine>& lines() const { return lines_; }
  int visibleLineCount() const { return visibleLines_; }
  int characterCount() const { return static_cast<int>(characterCount_); }
  int characterCountVisible() const { return static_cast<int>(visibleCharacters_); }

  // Size of the text without wrapping (width) and wrapped at the extents' width (height).
  static float PreferredWidth(std::string_view text, const TextGenerationSettings& settings);
  static float PreferredHeight(std::string_view text, const TextGenerationSettings& settings);

 private:
  void BreakLines(std::string_view text, const TextGenerationSettings& settings);
  void Align(const TextGenerationSettings& settings);

  std::vector<TextLine> lines_;
  int visibleLines_ = 0;
  std::size_t characterCount_ = 0;
  std::size_t visibleCharacters_ = 0;
  bool stoppedEarly_ = false;  // a character did not fit on an empty line
  std::size_t stopCharIdx_ = 0;
};

}  // namespace tilehaven
