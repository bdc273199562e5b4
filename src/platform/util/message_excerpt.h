// Values from servers and files as they may appear in a message: short and on one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tilehaven {

// The most characters of a foreign value a message quotes: a 300 MB answer must not become a
// 300 MB log line.
inline constexpr std::size_t kMessageExcerptCharacters = 200;

// `value` with control characters written as escapes ("\n", "\x01"), cut after
// kMessageExcerptCharacters characters (UTF-8 sequences are never split); a cut value ends with
// "... (N bytes in all)".
std::string MessageExcerpt(std::string_view value);

}  // namespace tilehaven
