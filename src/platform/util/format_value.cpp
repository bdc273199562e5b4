// The text of one FormatValue: .NET's default number texts and the "D" and "F" format strings.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/util/composite_format.h"

namespace tilehaven {
namespace {

// value = 0.d1d2d3... x 10^scale, as the .NET formatter sees a number.
struct Decimal {
  // Also set for negative zero, which therefore prints as "-0".
  bool negative = false;
  // Starts with a nonzero digit, except for zero itself, which is the single digit "0".
  std::string digits;
  // 125 is "125" with scale 3, and 0.05 is "5" with scale -1.
  int scale = 0;
};

// Needs a finite value, which FloatingText ensures: "inf" and "nan" have no exponent to find. It
// is a template so that a float gets the shortest digits for a float, not those of the double it
// would widen to.
template <typename Floating>
Decimal ShortestDecimal(Floating value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));  // "-1.25e+02"
  Decimal decimal;
  decimal.negative = text.front() == '-';
  if (decimal.negative) text.remove_prefix(1);
  std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') decimal.digits += c;
  }
  std::string_view exponentText = text.substr(e + 1);
  // std::from_chars accepts a minus sign but not a plus.
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // Scientific text has one digit before the point and Decimal has none, so 1.25e+02 becomes 0.125
  // x 10^3.
  decimal.scale = exponent + 1;
  return decimal;
}

// .NET's general format with round-trip digits: scientific when the decimal point lies beyond
// the digits that round-trip (17 for a double, 9 for a float) or more than 3 zeros after it.
std::string GeneralText(const Decimal& decimal, int roundTripDigits) {
  const int digitCount = static_cast<int>(decimal.digits.size());
  std::string out = decimal.negative ? "-" : "";
  // For a double, 1e16 has scale 17 and is written out in full, while 1e17 has scale 18 and
  // becomes "1E+17". At the small end 0.0001 (scale -3) stays plain and 0.00001 (scale -4) becomes
  // "1E-05".
  if (decimal.scale > std::max(digitCount, roundTripDigits) || decimal.scale < -3) {
    out += decimal.digits[0];
    if (digitCount > 1) out.append(".").append(decimal.digits, 1);
    int exponent = decimal.scale - 1;
    out += exponent < 0 ? "E-" : "E+";
    std::string magnitude = std::to_string(std::abs(exponent));
    // The exponent has at least two digits.
    if (magnitude.size() < 2) out += '0';
    out += magnitude;
  } else if (decimal.scale <= 0) {
    out.append("0.").append(static_cast<std::size_t>(-decimal.scale), '0').append(decimal.digits);
  } else if (digitCount <= decimal.scale) {
    // The shortest digits drop trailing zeros, so they are put back here: "12" with scale 4 gives
    // "1200". Zero takes this branch too.
    out.append(decimal.digits).append(static_cast<std::size_t>(decimal.scale - digitCount), '0');
  } else {
    // The point falls inside the digits: "125" with scale 2 gives "12.5".
    out.append(decimal.digits, 0, static_cast<std::size_t>(decimal.scale))
        .append(".")
        .append(decimal.digits, static_cast<std::size_t>(decimal.scale));
  }
  return out;
}

template <typename Floating>
std::string NonFiniteText(Floating value) {
  // NaN must be tested first, since it is not less than 0 and would otherwise come out as
  // "Infinity".
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

template <typename Floating>
std::string FloatingText(Floating value, int roundTripDigits) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  return GeneralText(ShortestDecimal(value), roundTripDigits);
}

template <typename Floating>
std::string FixedText(Floating value, int decimals) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  char buffer[512];  // 309 integer digits of the largest double, up to 99 decimals
  // Rounding works on the exact binary value, so 1.005 with two decimals gives "1.00": the stored
  // double lies slightly below 1.005.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// Works on digits alone, with no detour through floating point, so the largest 64-bit values stay
// exact.
std::string IntegerText(bool negative, std::uint64_t magnitude, char format, int precision) {
  std::string digits = std::to_string(magnitude);
  // The sign is not counted in the width, so -5 with D3 gives "-005". A number already longer than
  // the precision is kept whole.
  if (format == 'D' && precision > 0 && digits.size() < static_cast<std::size_t>(precision)) {
    digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
  }
  if (format == 'F' && precision > 0) digits.append(".").append(static_cast<std::size_t>(precision), '0');
  return negative ? "-" + digits : digits;
}

std::uint64_t Magnitude(std::int64_t value) {
  // Through unsigned arithmetic, so that the smallest int64 has a magnitude too.
  return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

struct NumberFormat {
  char letter = 0;  // 0 (default), 'D' or 'F'
  // -1 means that no digits followed the letter. D then pads nothing, and FormatValue::ToString
  // gives F its default.
  int precision = -1;
};

NumberFormat ParseNumberFormat(std::string_view formatString, const FormatValue& value) {
  NumberFormat format;
  if (formatString.empty()) return format;
  // std::toupper is undefined for negative char values, hence the cast.
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(formatString[0])));
  std::string_view digits = formatString.substr(1);
  int precision = -1;
  bool digitsOk = digits.empty();
  // At most two digits are accepted, which holds the precision to 99, the figure that the buffer
  // in FixedText is sized for.
  if (!digits.empty() && digits.size() <= 2) {
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), precision);
    // The whole text must be consumed, so "D2x" is refused and not read as D2.
    digitsOk = result.ec == std::errc() && result.ptr == digits.data() + digits.size();
  }
  bool isInteger = value.kind() == FormatValue::Kind::Integer || value.kind() == FormatValue::Kind::Unsigned;
  bool letterOk = letter == 'F' || (letter == 'D' && isInteger);
  if (!letterOk || !digitsOk) {
    throw FormatError("format string \"" + std::string(formatString) + "\" is not supported for the " +
                      (isInteger ? "integer " : "floating value ") + value.ToString() +
                      (isInteger ? " (use D, Dn, F or Fn)" : " (use F or Fn)"));
  }
  format.letter = letter;
  format.precision = precision;
  return format;
}

}  // namespace

std::string FormatValue::ToString(std::string_view formatString) const {
  // These kinds return before the format string is parsed, so "F2" on a text or boolean is ignored
  // and raises no error.
  switch (kind()) {
    case Kind::Null: return {};
    case Kind::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case Kind::Text: return std::get<std::string>(value_);
    default: break;
  }
  NumberFormat format = ParseNumberFormat(formatString, *this);
  if (format.letter == 'F' && format.precision < 0) format.precision = 2;  // the invariant culture's default
  switch (kind()) {
    case Kind::Integer: {
      std::int64_t value = std::get<std::int64_t>(value_);
      return IntegerText(value < 0, Magnitude(value), format.letter, format.precision);
    }
    case Kind::Unsigned: return IntegerText(false, std::get<std::uint64_t>(value_), format.letter, format.precision);
    case Kind::Double: {
      double value = std::get<double>(value_);
      // ParseNumberFormat has already refused D for floating values, so only F or the default can
      // get here.
      return format.letter == 'F' ? FixedText(value, format.precision) : FloatingText(value, 17);
    }
    case Kind::Single: {
      // Kept as a float up to the digit search: widened to double, 0.1f would print as
      // 0.10000000149011612.
      float value = std::get<float>(value_);
      return format.letter == 'F' ? FixedText(value, format.precision) : FloatingText(value, 9);
    }
    // The remaining kinds were answered by the first switch.
    default: return {};
  }
}

}  // namespace tilehaven
