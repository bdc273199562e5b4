// Reading struct format strings one item at a time.
#include "lua_modules/struct/struct_format.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace tilehaven::lua_struct {

// Splits a struct format string into items, one for each successful call of Next. Next skips
// spaces, takes an option letter and, for 'c', 'i', 'I' and '!', has ReadNumber take the digits
// after it. An error is recorded by Fail and gives the same false as the end of the format, so
// callers must check failed() once the loop stops. The assertions enforce that a longjmp past
// these objects skips no destructor that matters.
static_assert(std::is_trivially_destructible_v<FormatReader>);
static_assert(std::is_trivially_destructible_v<FormatItem>);

namespace {

// The offset of d is the alignment the compiler gives a double inside a struct.
struct DoubleAfterChar {
  char c;
  double d;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 is 8. Zero is excluded
// explicitly, so '!0' is an error.
bool IsPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

FormatItem Integer(char option, std::size_t size) {
  const bool isSigned = option >= 'a' && option <= 'z';
  return FormatItem{ItemKind::Integer, option, size, isSigned};
}

}  // namespace

std::size_t NativeAlignment() { return std::max(offsetof(DoubleAfterChar, d), sizeof(int)); }

bool FormatReader::Next(FormatItem& item) {
  while (position_ < format_.size() && format_[position_] == ' ') {
    ++position_;
  }
  // The first error is final: later calls return false without reading further.
  if (failed() || position_ >= format_.size()) {
    return false;
  }
  const char option = format_[position_++];
  switch (option) {
    case '<': item = {ItemKind::LittleEndian, option, 0, false}; return true;
    case '>': item = {ItemKind::BigEndian, option, 0, false}; return true;
    case 'x': item = {ItemKind::Padding, option, 1, false}; return true;
    case 'b':
    case 'B': item = Integer(option, sizeof(char)); return true;
    case 'h':
    case 'H': item = Integer(option, sizeof(short)); return true;
    case 'l':
    case 'L': item = Integer(option, sizeof(long)); return true;
    case 'T': item = {ItemKind::Integer, option, sizeof(std::size_t), false}; return true;
    case 'f': item = {ItemKind::Float, option, sizeof(float), false}; return true;
    case 'd': item = {ItemKind::Double, option, sizeof(double), false}; return true;
    case 's': item = {ItemKind::ZeroString, option, 0, false}; return true;
    case 'c': {
      std::size_t count = 0;
      // A bare 'c' means one byte, while an explicit 'c0' keeps its count of 0.
      if (!ReadNumber(1, count)) return false;
      item = {ItemKind::Chars, option, count, false};
      return true;
    }
    case 'i':
    case 'I': {
      std::size_t size = 0;
      if (!ReadNumber(sizeof(int), size)) return false;
      // After these two checks the size is 1 to kMaxIntegralSize. Sizes such as 3 pass here;
      // PaddingBefore refuses them only if they would set the alignment.
      if (size > kMaxIntegralSize) return Fail({FormatErrorKind::IntegralSizeTooLarge, option, size});
      if (size == 0) return Fail({FormatErrorKind::IntegralSizeZero, option});
      item = Integer(option, size);
      return true;
    }
    case '!': {
      std::size_t alignment = 0;
      if (!ReadNumber(NativeAlignment(), alignment)) return false;
      if (!IsPowerOfTwo(alignment)) return Fail({FormatErrorKind::AlignmentNotPowerOfTwo, option, alignment});
      item = {ItemKind::MaxAlign, option, alignment, false};
      return true;
    }
    default: return Fail({FormatErrorKind::InvalidOption, option});
  }
}

bool FormatReader::ReadNumber(std::size_t fallback, std::size_t& number) {
  const std::size_t start = position_;
  // Without digits nothing is consumed, so in "ib" the 'b' is left to be the next option.
  if (start >= format_.size() || !IsDigit(format_[start])) {
    number = fallback;
    return true;
  }
  number = 0;
  while (position_ < format_.size() && IsDigit(format_[position_])) {
    // Saturate instead of wrapping; the whole run of digits is still consumed.
    number = std::min(number * 10 + static_cast<std::size_t>(format_[position_] - '0'), kMaxFormatNumber + 1);
    ++position_;
  }
  if (number > kMaxFormatNumber) {
    // Next has already stepped past the option letter, so it sits at start - 1. The position and
    // length cover the digits alone: for "c99999999999" they are 1 and 11.
    return Fail({FormatErrorKind::NumberTooLarge, format_[start - 1], 0, start, position_ - start});
  }
  return true;
}

bool FormatReader::Fail(FormatError error) {
  error_ = error;
  return false;
}

}  // namespace tilehaven::lua_struct
