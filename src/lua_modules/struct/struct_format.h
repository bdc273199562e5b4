// Reading struct format strings ("<!4 i2 c0 s") one item at a time.
//
// The reader and everything it hands out are trivially destructible on purpose: the Lua bindings
// raise Lua errors (a longjmp) while these objects are alive, so none of them may own anything.
#pragma once

#include <cstddef>
#include <string_view>

namespace tilehaven::lua_struct {

enum class ItemKind {
  LittleEndian,  // '<'
  BigEndian,     // '>'
  MaxAlign,      // '!' or '!n'; size holds the new maximum alignment
  Padding,       // 'x'
  Integer,       // b B h H l L T i I; size in bytes
  Float,         // 'f'
  Double,        // 'd'
  ZeroString,    // 's'
  Chars,         // 'c', 'cn'; size 0 is the length-driven 'c0'
};

struct FormatItem {
  ItemKind kind = ItemKind::Padding;
  char option = 'x';
  std::size_t size = 0;
  bool isSigned = false;
};

enum class FormatErrorKind {
  None,
  InvalidOption,           // option
  AlignmentNotPowerOfTwo,  // value: the number after '!'
  IntegralSizeTooLarge,    // value: the size asked for
  IntegralSizeZero,        // option
  NumberTooLarge,          // position, length: the digits in the format
};

struct FormatError {
  FormatErrorKind kind = FormatErrorKind::None;
  char option = 0;
  std::size_t value = 0;
  std::size_t position = 0;
  std::size_t length = 0;
};

inline constexpr std::size_t kMaxIntegralSize = 32;
// Counts above this are refused, so that sizes and offsets can never overflow.
inline constexpr std::size_t kMaxFormatNumber = 2147483647;

// Maximum alignment that a bare '!' selects: what the C compiler uses for a double, at least sizeof(int).
std::size_t NativeAlignment();

class FormatReader {
 public:
  explicit FormatReader(std::string_view format) : format_(format) {}

  // Fills `item` with the next item and returns true; false at the end of the format or on an
  // error (then failed() is true and error() says what was wrong).
  bool Next(FormatItem& item);

  bool failed() const { return error_.kind != FormatErrorKind::None; }
  const FormatError& error() const { return error_; }
  std::string_view format() const { return format_; }

 private:
  bool ReadNumber(std::size_t fallback, std::size_t& number);
  bool Fail(FormatError error);

  std::string_view format_;
  std::size_t position_ = 0;
  FormatError error_;
};

}  // namespace tilehaven::lua_struct
