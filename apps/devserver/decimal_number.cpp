// Parsing of whole decimal numbers.
#include "decimal_number.h"

#include <charconv>

namespace tilehaven::devserver {

// Reads an unsigned decimal number with from_chars, and compares the end pointer because
// from_chars stops quietly at the first foreign character, as in "12x".
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tilehaven::devserver
