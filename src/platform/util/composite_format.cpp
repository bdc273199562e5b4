// Parsing of composite format strings: literal text, escaped braces and format items.
#include "platform/util/composite_format.h"

#include <string>

namespace tilehaven {
namespace {

// Large enough for any message, small enough that parsing can never overflow an int.
constexpr int kLimit = 1000000;

// Does not return, so callers may go on as if the condition they checked holds. The position is a
// byte offset into the format.
[[noreturn]] void Fail(std::string_view format, std::size_t position, const std::string& what) {
  throw FormatError("invalid format \"" + std::string(format) + "\": " + what + " at position " + std::to_string(position));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// .NET pads to a count of UTF-16 code units; in UTF-8 that is one per lead byte, two for 4-byte sequences.
std::size_t Utf16Length(std::string_view text) {
  std::size_t length = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++length;
    if (c >= 0xF0) ++length;
  }
  return length;
}

// A cursor over a single format item. Parse must run before the accessors mean anything, and
// formatString() is a view into the caller's format, which must outlive it.
class ItemParser {
 public:
  ItemParser(std::string_view format, std::size_t open) : format_(format), open_(open), position_(open + 1) {}

  // Reads "{index[,alignment][:formatString]}" and returns the position after the '}'.
  std::size_t Parse() {
    // A digit must follow the brace at once: "{ 0}" is refused, while "{0 }" passes because spaces
    // are skipped after the number.
    index_ = Number("an argument index after '{'");
    SkipSpaces();
    if (Peek() == ',') {
      ++position_;
      SkipSpaces();
      bool negative = Peek() == '-';
      // No spaces are skipped after the minus sign, so "{0,-8}" is accepted and "{0,- 8}" is not.
      if (negative) ++position_;
      alignment_ = Number("an alignment after ','");
      if (negative) alignment_ = -alignment_;
      SkipSpaces();
    }
    if (Peek() == ':') {
      // Steps over the ':' first. Spaces after it belong to the format string, and "{0:}" gives an
      // empty one.
      std::size_t start = ++position_;
      while (position_ < format_.size() && format_[position_] != '}') {
        if (format_[position_] == '{') Fail(format_, position_, "'{' inside the format string of an item");
        ++position_;
      }
      formatString_ = format_.substr(start, position_ - start);
    }
    // Must precede the character test below, which would otherwise read past the end. The error
    // points at the opening brace, where the unclosed item began.
    if (position_ >= format_.size()) Fail(format_, open_, "unclosed '{'");
    if (format_[position_] != '}') {
      Fail(format_, position_, std::string("unexpected '") + format_[position_] + "' in a format item");
    }
    return position_ + 1;
  }

  int index() const { return index_; }
  int alignment() const { return alignment_; }
  std::string_view formatString() const { return formatString_; }

 private:
  // Returns '\0' at the end, so comparisons with a real character fail there without a bounds
  // check of their own.
  char Peek() const { return position_ < format_.size() ? format_[position_] : '\0'; }
  void SkipSpaces() {
    while (Peek() == ' ') ++position_;
  }

  int Number(const char* expected) {
    if (position_ >= format_.size()) Fail(format_, open_, "unclosed '{'");
    if (!IsDigit(format_[position_])) Fail(format_, position_, std::string("expected ") + expected);
    int value = 0;
    while (position_ < format_.size() && IsDigit(format_[position_])) {
      value = value * 10 + (format_[position_] - '0');
      // Checked after each digit, so the value is below 1000000 before the next step and at most
      // 9999999 after it, which fits an int. The largest accepted number is 999999.
      if (value >= kLimit) Fail(format_, position_, "number too large in a format item");
      ++position_;
    }
    return value;
  }

  std::string_view format_;
  std::size_t open_;
  std::size_t position_;
  int index_ = 0;
  int alignment_ = 0;
  std::string_view formatString_;
};

void AppendAligned(std::string& out, const std::string& text, int alignment) {
  // The parser keeps alignments within 999999 either way, so the negation cannot overflow.
  std::size_t width = static_cast<std::size_t>(alignment < 0 ? -alignment : alignment);
  std::size_t length = Utf16Length(text);
  // Text at or over the width gets no padding and is not cut. "ab" with alignment 5 gets three
  // spaces in front, with -5 three behind.
  std::size_t padding = width > length ? width - length : 0;
  if (alignment > 0) out.append(padding, ' ');
  out += text;
  if (alignment < 0) out.append(padding, ' ');
}

}  // namespace

std::string CompositeFormat(std::string_view format, std::span<const FormatValue> args) {
  std::string out;
  // An estimate to spare reallocations; the result may be longer.
  out.reserve(format.size() + 16 * args.size());
  std::size_t position = 0;
  while (position < format.size()) {
    std::size_t brace = format.find_first_of("{}", position);
    if (brace == std::string_view::npos) {
      // Without a count, this append takes everything from position to the end.
      out.append(format, position);
      break;
    }
    out.append(format, position, brace - position);
    // Tested before an item is parsed, so a doubled brace is taken as literal text: "{{0}}" comes
    // out as "{0}" and uses no argument.
    bool doubled = brace + 1 < format.size() && format[brace + 1] == format[brace];
    if (doubled) {
      out += format[brace];
      position = brace + 2;
      continue;
    }
    if (format[brace] == '}') Fail(format, brace, "unescaped '}' (write \"}}\" for a literal brace)");
    ItemParser item(format, brace);
    position = item.Parse();
    // The index is checked after the whole item has parsed, so a syntax error in the item is
    // reported ahead of a bad index. Number yields no negatives, so the cast is exact.
    if (static_cast<std::size_t>(item.index()) >= args.size()) {
      Fail(format, brace, "index " + std::to_string(item.index()) + " is beyond the " + std::to_string(args.size()) + " argument(s) given");
    }
    // Arguments may be used in any order, repeatedly or not at all; an unused one is not an error.
    AppendAligned(out, args[static_cast<std::size_t>(item.index())].ToString(item.formatString()), item.alignment());
  }
  return out;
}

}  // namespace tilehaven
