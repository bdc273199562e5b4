// UTF-8 decoding, UTF-16 counting and the fixed glyph width classes.
#include "platform/ui/unicode_text.h"

#include <array>
#include <utility>

namespace tilehaven {
namespace {

// Steps through UTF-8 bytes one character at a time and derives lengths, cuts and widths.
// DecodeUtf8, Utf16Length and Utf16Prefix share DecodeOne, which consumes at least one byte per
// call, so their loops end on malformed input too and agree on how it counts. Widths go through
// WidthClass, which GlyphAdvanceEm and TerminalColumns turn into numbers, so both measures put a
// character in the same class. AppendUtf8 goes the other way, from code point to bytes.
constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence a lead byte starts, 0 for a byte that cannot start one.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; leads above
  // 0xF4 would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes one character at `at`; malformed input gives U+FFFD for one byte.
DecodedCharacter DecodeOne(std::string_view text, std::size_t at) {
  // Needs at < text.size(); the callers' loop conditions ensure it.
  auto lead = static_cast<unsigned char>(text[at]);
  int length = SequenceLength(lead);
  DecodedCharacter result{kReplacement, at, 1, 1};
  if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) return result;
  // The mask keeps the lead byte's payload bits, 0x0F for length 3. For E2 82 AC the value goes
  // 0x2, 0x82, 0x20AC.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(text[at + i]);
    // Gives up with a length of one byte, so decoding resumes at the very next byte and a valid
    // character after a broken lead is not lost.
    if ((next & 0xC0) != 0x80) return result;
    value = (value << 6) | (next & 0x3F);
  }
  // Indexed by sequence length: a value below the minimum was written with too many bytes. E0 80
  // 80 yields 0, under 0x800, and is rejected, as are surrogates.
  static constexpr std::array<char32_t, 5> kMinimum = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return result;
  return {value, at, static_cast<std::size_t>(length), value > 0xFFFF ? 2 : 1};
}

// Inclusive ranges of wide characters, in ascending order.
constexpr std::pair<char32_t, char32_t> kWideRanges[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

bool IsWide(char32_t c) {
  for (const auto& [low, high] : kWideRanges) {
    // Stopping early relies on the ranges being sorted; a range added out of order could be
    // missed.
    if (c < low) return false;
    if (c <= high) return true;
  }
  return false;
}

bool IsZeroWidth(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x0300 && c <= 0x036F) || c == 0x200B || c == 0xFEFF; }

}  // namespace

std::vector<DecodedCharacter> DecodeUtf8(std::string_view text) {
  std::vector<DecodedCharacter> result;
  // Each character takes at least one byte, so the byte count is an upper bound and the vector
  // does not regrow.
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    DecodedCharacter character = DecodeOne(text, at);
    at += character.byteLength;
    result.push_back(character);
  }
  return result;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    DecodedCharacter character = DecodeOne(text, at);
    at += character.byteLength;
    units += static_cast<std::size_t>(character.codeUnits);
  }
  return units;
}

std::string Utf16Prefix(std::string_view text, std::size_t codeUnits) {
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    DecodedCharacter character = DecodeOne(text, at);
    // Stops before a character that would pass the limit: with a limit of 2, "a" followed by an
    // emoji gives just "a", since 1 + 2 is over.
    if (units + static_cast<std::size_t>(character.codeUnits) > codeUnits) break;
    units += static_cast<std::size_t>(character.codeUnits);
    at += character.byteLength;
  }
  // Copies the original bytes, so malformed ones are kept rather than replaced by U+FFFD.
  return std::string(text.substr(0, at));
}

// Expects a valid code point, as the size of the value alone picks the form. U+00E9 takes the
// two-byte branch and gives C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

GlyphWidth WidthClass(char32_t c) {
  // Zero width is tested first, so it would win if the two sets ever overlapped.
  if (IsZeroWidth(c)) return GlyphWidth::Zero;
  return IsWide(c) ? GlyphWidth::Wide : GlyphWidth::Narrow;
}

float GlyphAdvanceEm(char32_t c) {
  switch (WidthClass(c)) {
    case GlyphWidth::Zero: return 0;
    case GlyphWidth::Narrow: return 0.5f;
    case GlyphWidth::Wide: return 1;
  }
  return 0.5f;
}

int TerminalColumns(char32_t c) {
  switch (WidthClass(c)) {
    case GlyphWidth::Zero: return 0;
    case GlyphWidth::Narrow: return 1;
    case GlyphWidth::Wide: return 2;
  }
  return 1;
}

int TerminalColumns(std::string_view text) {
  int columns = 0;
  for (const DecodedCharacter& character : DecodeUtf8(text)) columns += TerminalColumns(character.codePoint);
  return columns;
}

}  // namespace tilehaven
