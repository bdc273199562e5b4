// The "Range" request header applied to an entity of known size.
#pragma once

#include <cstdint>
#include <string_view>

namespace tilehaven::devserver {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

enum class RangeVerdict { Whole, Partial, Unsatisfiable };

struct RangeAnswer {
  RangeVerdict verdict = RangeVerdict::Whole;
  ByteRange range;  // the bytes to send; the whole entity unless Partial
};

// Accepts "bytes=N-", "bytes=N-M" (M clamped to the last byte) and the suffix form "bytes=-S".
// A header that does not parse, or one asking for several ranges, is ignored and the whole entity
// is sent, as HTTP allows; a first byte at or past the end is Unsatisfiable.
RangeAnswer ApplyRange(std::string_view header, std::uint64_t size);

}  // namespace tilehaven::devserver
