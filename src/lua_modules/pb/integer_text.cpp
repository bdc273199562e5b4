// Parsing and formatting of 64-bit integers in their "#" text forms.
#include "lua_modules/pb/integer_text.h"

#include <cstdio>

namespace tilehaven::pb {

namespace {

// Moves 64-bit integers to and from text, holding signed values as two's complement bits in a
// uint64_t. Parsing consumes the sign run, chooses a base and accumulates digits; formatting
// splits off the sign and prints the magnitude. Formatted text parses back to the same bits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseIntegerText(const char* text, size_t length, uint64_t& out) {
  const char* p = text;
  const char* end = text + length;
  bool negative = false;
  for (; p < end && (*p == '#' || *p == '+' || *p == '-'); ++p) {
    if (*p == '-') negative = !negative;
  }
  uint64_t value = 0;
  const char* digits = p;
  // A bare "0x" falls to the decimal loop, which stops at 'x' and fails the p != end test.
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    digits = p += 2;
    for (; p < end && HexDigit(*p) >= 0; ++p) value = value * 16 + uint64_t(HexDigit(*p));
  } else {
    for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + uint64_t(*p - '0');
  }
  if (p == digits || p != end) return false;
  out = negative ? 0 - value : value;
  return true;
}

size_t FormatIntegerText(uint64_t value, bool is_unsigned, bool hex, char* out) {
  bool negative = !is_unsigned && static_cast<int64_t>(value) < 0;
  // INT64_MIN yields 2^63 here, which int64_t could not hold.
  uint64_t magnitude = negative ? 0 - value : value;
  const char* sign = negative ? "-" : "";
  int n = hex ? std::snprintf(out, 24, "#%s0x%llX", sign, static_cast<unsigned long long>(magnitude))
              : std::snprintf(out, 24, "#%s%llu", sign, static_cast<unsigned long long>(magnitude));
  return static_cast<size_t>(n);
}

}  // namespace tilehaven::pb
