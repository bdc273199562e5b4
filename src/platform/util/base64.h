// Base64 text (RFC 4648, standard alphabet, padded) of bytes, and its strict reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tilehaven {

std::string Base64Encode(std::string_view bytes);

// Only the canonical form is accepted: a multiple of four characters from the standard
// alphabet, '=' only as padding at the end, unused bits zero, no white space or line breaks.
// So each byte string has exactly one text, which keeps keys and signatures comparable as text.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace tilehaven
