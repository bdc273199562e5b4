// Parsing of single byte ranges.
#include "byte_range.h"

#include <optional>

#include "decimal_number.h"

namespace tilehaven::devserver {
namespace {

// Works out which bytes of an entity answer a Range header. ApplyRange strips blanks and the unit,
// splits at the dash and parses both sides; text it cannot read falls back to Whole. The numbers
// are then fitted to the entity's size.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

RangeAnswer Whole(std::uint64_t size) { return {RangeVerdict::Whole, {0, size}}; }

}  // namespace

RangeAnswer ApplyRange(std::string_view header, std::uint64_t size) {
  header = Trim(header);
  constexpr std::string_view unit = "bytes=";
  if (header.substr(0, unit.size()) != unit) return Whole(size);
  std::string_view range_set = Trim(header.substr(unit.size()));
  std::size_t dash = range_set.find('-');
  if (dash == std::string_view::npos || range_set.find(',') != std::string_view::npos) return Whole(size);
  std::string_view first_text = Trim(range_set.substr(0, dash));
  std::string_view last_text = Trim(range_set.substr(dash + 1));

  if (first_text.empty()) {
    auto suffix = ParseNumber(last_text);
    if (!suffix) return Whole(size);
    if (*suffix == 0 || size == 0) return {RangeVerdict::Unsatisfiable, {0, size}};
    // With size 1000, "bytes=-300" gives first 700 and length 300; a suffix of 5000 is cut to the
    // whole 1000 bytes.
    std::uint64_t length = *suffix < size ? *suffix : size;
    return {RangeVerdict::Partial, {size - length, length}};
  }
  auto first = ParseNumber(first_text);
  if (!first) return Whole(size);
  // An empty entity has no last byte, and size - 1 would wrap around.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    auto requested_last = ParseNumber(last_text);
    if (!requested_last || *requested_last < *first) return Whole(size);
    if (*requested_last < last) last = *requested_last;
  }
  // Must precede the subtraction below: first 2000 against a clamped last of 999 would wrap.
  if (*first >= size) return {RangeVerdict::Unsatisfiable, {0, size}};
  return {RangeVerdict::Partial, {*first, last - *first + 1}};
}

}  // namespace tilehaven::devserver
