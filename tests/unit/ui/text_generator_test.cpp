// Text layout with the fixed metrics: visible characters, wrapping, truncation, code units.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/text_generator.h"
#include "platform/ui/unicode_text.h"

namespace tilehaven {
namespace {

// Font size 20: narrow characters 10 px, wide ones 20 px, lines 24 px.
TextGenerationSettings Box(float width, float height) {
  // The other settings keep their defaults, and the cases below rely on these wrapping at the
  // width and cutting off at the height.
  TextGenerationSettings settings;
  settings.fontSize = 20;
  settings.generationExtents = {width, height};
  return settings;
}

// Uses a new generator for each call, so no case can see the lines of another.
int Visible(const std::string& text, TextGenerationSettings settings) {
  TextGenerator generator;
  generator.Populate(text, settings);
  return generator.characterCountVisible();
}

struct VisibleCase {
  const char* what;
  std::string text;
  float width, height;
  int visible;
};

TEST(TextGenerator, VisibleCharactersInAFixedRectangle) {
  // "hello world" needs 110 px, so "world" wraps and a height of 24 shows the first line with its
  // space: 6. Line feeds count too, so two visible lines of "ab\ncd\nef" give 3 + 3 = 6. In the
  // case with hanging spaces, ten letters fill the 100 px, three spaces hang over the edge and 'k'
  // wraps: 13.
  const VisibleCase cases[] = {
      {"Latin fits on one line", "hello", 100, 24, 5},
      {"Latin word wraps to a hidden second line", "hello world", 100, 24, 6},
      {"both lines visible", "hello world", 100, 48, 11},
      {"a long word breaks inside", "abcdefghijklmno", 100, 24, 10},
      {"CJK breaks between any two characters", "一二三四五六七八", 100, 24, 5},
      {"CJK over three lines, two visible", "一二三四五六七八九十一二", 100, 48, 10},
      {"mixed: Latin word then CJK", "ab一二三四", 100, 24, 6},
      {"mixed: the CJK character that does not fit starts the next line", "abcdefghi一二", 100, 24, 9},
      {"explicit line feeds", "ab\ncd\nef", 100, 48, 6},
      {"lower than one line: nothing visible", "hello", 100, 23, 0},
      {"narrower than one character: nothing visible", "hello", 9, 100, 0},
      {"a wide character in a 15 px column: nothing", "一", 15, 100, 0},
      {"spaces may hang past the edge", "abcdefghij   k", 100, 24, 13},
      {"empty text", "", 100, 24, 0},
  };
  for (const VisibleCase& c : cases) EXPECT_EQ(Visible(c.text, Box(c.width, c.height)), c.visible) << c.what;
}

TEST(TextGenerator, CountsSixteenBitCodeUnits) {
  // An emoji outside the basic plane counts two code units and is wide.
  std::string text =
      "a\xF0\x9F\x98\x80"
      "b";
  EXPECT_EQ(Utf16Length(text), 4u);
  // The widths add up to 10 + 20 + 10 = 40 px, so the whole text fits and the count equals its
  // length in code units.
  EXPECT_EQ(Visible(text, Box(100, 24)), 4);
  EXPECT_EQ(Visible(text, Box(25, 24)), 1) << "10 + 20 px do not fit in 25: the emoji wraps to a hidden line";
  EXPECT_EQ(Visible(text, Box(30, 24)), 3) << "the emoji fits, 'b' does not";
  EXPECT_EQ(Utf16Prefix(text, 2), "a") << "a cut through the emoji leaves it out";
  EXPECT_EQ(Utf16Prefix(text, 3), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16Length("\xE4\xB8"), 2u) << "a truncated sequence counts one replacement per byte";
}

TEST(TextGenerator, OverflowModesShowEverything) {
  TextGenerationSettings settings = Box(30, 10);
  settings.horizontalOverflow = HorizontalWrapMode::Overflow;
  settings.verticalOverflow = VerticalWrapMode::Overflow;
  TextGenerator generator;
  generator.Populate("hello world\nsecond", settings);
  // 11 characters, the line feed and 6 more. The box of 30x10 would hold hardly any of them
  // without the overflow modes.
  EXPECT_EQ(generator.characterCountVisible(), 18);
  ASSERT_EQ(generator.lines().size(), 2u);
  // Eleven narrow characters; the line feed that ends the line adds no width.
  EXPECT_EQ(generator.lines()[0].width, 110);
}

TEST(TextGenerator, AlignsLinesInTheRectangle) {
  TextGenerationSettings settings = Box(100, 100);
  settings.textAnchor = TextAnchor::MiddleCenter;
  TextGenerator generator;
  generator.Populate("ab\nabcd", settings);
  ASSERT_EQ(generator.lines().size(), 2u);
  // Each line is centred by its own width: (100 - 20) / 2 = 40 for "ab" and (100 - 40) / 2 = 30
  // for "abcd".
  EXPECT_EQ(generator.lines()[0].x, 40);
  EXPECT_EQ(generator.lines()[1].x, 30);
  EXPECT_EQ(generator.lines()[0].topY, 26) << "48 px of text centred in 100";
  settings.textAnchor = TextAnchor::LowerRight;
  generator.Populate("ab", settings);
  EXPECT_EQ(generator.lines()[0].x, 80);
  // topY is measured downwards from the upper edge, so a single line at the bottom starts at 100 -
  // 24 = 76.
  EXPECT_EQ(generator.lines()[0].topY, 76);
}

TEST(TextGenerator, PreferredSizesIgnoreTheRectangleWidthOnlyForWidth) {
  // The zero height must not matter, because both functions ask how much room the text would like.
  TextGenerationSettings settings = Box(50, 0);
  EXPECT_EQ(TextGenerator::PreferredWidth("hello world", settings), 110);
  EXPECT_EQ(TextGenerator::PreferredHeight("hello world", settings), 48) << "wrapped at 50 px: two lines";
  settings.lineSpacing = 2;
  // Line spacing multiplies the 24 px line height, even for a single line.
  EXPECT_EQ(TextGenerator::PreferredHeight("a", settings), 48);
}

}  // namespace
}  // namespace tilehaven
