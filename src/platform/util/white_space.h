// Trimming of white space around texts that come from files and servers (version texts, UI texts).
#pragma once

#include <string_view>

namespace tilehaven {

// `text` without leading and trailing white space: ASCII white space and the Unicode space
// characters in UTF-8 (no-break space, the U+2000 spaces, line and paragraph separators,
// ideographic space and the like), as .NET's Trim() removes them. A leading UTF-8 byte-order
// mark goes too, since editors on Windows put one in front of a hand-written version file.
std::string_view TrimWhiteSpace(std::string_view text);

}  // namespace tilehaven
