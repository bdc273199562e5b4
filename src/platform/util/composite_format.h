// "{0}"-style composite formatting of messages with typed values.
//
// A format item is "{index[,alignment][:formatString]}", as in the .NET runtime our messages
// were written for: "{{" and "}}" are literal braces; spaces may follow the index and surround
// the alignment. The alignment pads the value with spaces to that many UTF-16 code units
// (negative: left-aligned). The format string ends at the first '}' and may not hold braces.
//
// Values print as .NET prints them by default: integers in decimal; floating values in the
// shortest text that reads back to the same value ("5", "0.5", "1E+20", "1E-05", "-0",
// "NaN", "Infinity", "-Infinity"; a 32-bit float by its own shortest text, so 0.1f is "0.1");
// booleans "True"/"False"; text as it stands; null as nothing.
//
// Format strings, kept to the ones that are cheap to get exactly right:
//   "D" or "Dn"  integers only: decimal, at least n digits, zero-padded ("{0:D3}" of -7 is "-007");
//   "F" or "Fn"  integers and floating values: fixed point with n decimals (default 2),
//                correctly rounded from the exact binary value.
// Any other format string on a number throws FormatError; on text, booleans and null a format
// string is ignored, as .NET does for values that have no formatting of their own.
//
// Misuse throws FormatError (a std::invalid_argument, the counterpart of .NET's FormatException):
// an unclosed or unescaped brace, a missing index, an index beyond the arguments, a bad
// alignment or an unsupported format string. Its text quotes the format and the position.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace tilehaven {

class FormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Character types are excluded: 'A' as a number would surprise, as text it needs a string.
template <typename T>
concept FormatInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
                        !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

class FormatValue {
 public:
  enum class Kind { Null, Boolean, Integer, Unsigned, Double, Single, Text };

  FormatValue() = default;
  FormatValue(std::nullptr_t) {}
  FormatValue(bool value) : value_(value) {}
  template <FormatInteger T>
  FormatValue(T value) {
    if constexpr (std::is_signed_v<T>) {
      value_ = static_cast<std::int64_t>(value);
    } else {
      value_ = static_cast<std::uint64_t>(value);
    }
  }
  FormatValue(double value) : value_(value) {}
  FormatValue(float value) : value_(value) {}
  FormatValue(const char* text) {
    if (text != nullptr) value_ = std::string(text);
  }
  FormatValue(std::string_view text) : value_(std::string(text)) {}
  FormatValue(std::string text) : value_(std::move(text)) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }

  // The value's text as a format item with this format string would show it (no alignment).
  std::string ToString(std::string_view formatString = {}) const;

 private:
  // Order matches Kind.
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, float, std::string> value_;
};

std::string CompositeFormat(std::string_view format, std::span<const FormatValue> args);

// Format("{0} of {1}", 3, "seven"): the values are converted to FormatValue in place.
template <typename... Values>
requires(std::constructible_from<FormatValue, const Values&>&&...) std::string Format(std::string_view format, const Values&... values) {
  const std::array<FormatValue, sizeof...(Values)> args{FormatValue(values)...};
  return CompositeFormat(format, args);
}

}  // namespace tilehaven
