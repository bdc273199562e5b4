// Whole decimal numbers in request headers and command-line values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tilehaven::devserver {

// The number the whole text spells in decimal digits; none for anything else (empty, a sign,
// spaces, other characters, too large).
std::optional<std::uint64_t> ParseNumber(std::string_view text);

}  // namespace tilehaven::devserver
