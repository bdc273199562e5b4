// Base64 by hand: OpenSSL's decoder is lenient (white space, non-canonical tails) where we want one form.
#include "platform/util/base64.h"

#include <array>
#include <cstdint>

namespace tilehaven {
namespace {

// Converts bytes to Base64 text and back, both directions driven by this one alphabet. The encoder
// looks characters up by 6-bit value; the decoder uses a reverse table built from the same string
// at compile time, so the two cannot disagree. Both gather 24 bits per group and treat a short
// last group separately.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> DecodingTable() {
  std::array<std::int8_t, 256> table{};
  // -1 marks bytes outside the alphabet, '=' included.
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr std::array<std::int8_t, 256> kDecoding = DecodingTable();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string text;
  // The exact size, with the last group rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    // Takes the 24 bits from the top, six at a time: "Man" gives 19, 22, 5, 46, which is "TWFu".
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(kAlphabet[(group >> shift) & 0x3f]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    text.push_back(kAlphabet[(group >> 18) & 0x3f]);
    text.push_back(kAlphabet[(group >> 12) & 0x3f]);
    text.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3f] : '=');
    text.push_back('=');
  }
  return text;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Non-empty text has at least four characters here, so looking at the second to last is in
  // range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    std::int8_t value = kDecoding[static_cast<unsigned char>(text[i])];
    if (value < 0) return std::nullopt;  // also a '=' before the end
    group = group << 6 | static_cast<std::uint32_t>(value);
    if (i % 4 == 3) {
      // The casts keep the low 8 bits, so higher bits need no masking.
      bytes.push_back(static_cast<char>(group >> 16));
      bytes.push_back(static_cast<char>(group >> 8));
      bytes.push_back(static_cast<char>(group));
      group = 0;
    }
  }
  // The last group: 2 characters carry one byte, 3 carry two; the bits beyond must be zero.
  if (padding == 2) {
    // Two characters give 12 bits, of which the low 4 are spare: "QQ==" is 0x410 and decodes to
    // 0x41, while "QR==" is 0x411 and is refused.
    if ((group & 0x0f) != 0) return std::nullopt;
    bytes.push_back(static_cast<char>(group >> 4));
  } else if (padding == 1) {
    if ((group & 0x03) != 0) return std::nullopt;
    bytes.push_back(static_cast<char>(group >> 10));
    bytes.push_back(static_cast<char>(group >> 2));
  }
  return bytes;
}

}  // namespace tilehaven
