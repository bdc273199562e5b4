// 64-bit integers as text: the "#"-prefixed forms scripts use on Lua 5.1, whose numbers are doubles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tilehaven::pb {

// Parses an optional run of '#', '+' and '-' (each '-' flips the sign), then "0x"/"0X" and hex
// digits or plain decimal digits, wrapping modulo 2^64. The whole text must be consumed and at
// least one digit is required.
bool ParseIntegerText(const char* text, size_t length, uint64_t& out);

// Converts a double to int64 dropping the fraction; false if it lies outside the int64 range.
inline bool NumberToInteger(double number, uint64_t& out) {
  // 2^63 is exact as a double; NaN fails both comparisons.
  if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) return false;
  out = static_cast<uint64_t>(static_cast<int64_t>(number));
  return true;
}

// Writes "#<decimal>" or "#0x<HEX>" ("#-..." for negative signed values) into out, which needs
// room for 24 bytes, and returns the length.
size_t FormatIntegerText(uint64_t value, bool is_unsigned, bool hex, char* out);

}  // namespace tilehaven::pb
