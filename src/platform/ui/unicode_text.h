// UTF-8 texts as the UI counts them: characters in 16-bit code units, widths by character class.
//
// Texts are UTF-8 bytes in C++, but lengths and indices of texts count 16-bit code units (a
// character outside the basic plane counts 2). Malformed bytes decode to U+FFFD, one each.
//
// Glyph widths are fixed per character class so that layouts are the same everywhere:
//   zero:   line feed, carriage return and other control characters, combining marks;
//   wide:   CJK ideographs, kana, hangul, CJK and full-width punctuation and forms, emoji
//           (1.0 em; two terminal columns);
//   narrow: everything else (0.5 em; one terminal column).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tilehaven {

enum class GlyphWidth { Zero, Narrow, Wide };

struct DecodedCharacter {
  char32_t codePoint = 0;
  std::size_t byteOffset = 0;
  std::size_t byteLength = 0;
  int codeUnits = 1;  // 2 for characters outside the basic plane
};

std::vector<DecodedCharacter> DecodeUtf8(std::string_view text);
// The text's length in 16-bit code units.
std::size_t Utf16Length(std::string_view text);
// The first `codeUnits` code units of the text (a character cut in half is left out).
std::string Utf16Prefix(std::string_view text, std::size_t codeUnits);
void AppendUtf8(std::string& out, char32_t codePoint);

GlyphWidth WidthClass(char32_t codePoint);
// Advance in em: 0, 0.5 or 1.
float GlyphAdvanceEm(char32_t codePoint);
// Columns in a terminal: 0, 1 or 2.
int TerminalColumns(char32_t codePoint);
int TerminalColumns(std::string_view text);

}  // namespace tilehaven
