// Breaking a line of text into terminal rows of a given width.
//
// A row breaks after the last space that lets it fit, or, when a word alone is wider than a row
// (and always between wide characters, which need no spaces), before the character that does
// not fit. Spaces at a break are dropped. Widths are terminal columns (unicode_text.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tilehaven {

// At least one row, even for an empty line; `columns` below 1 counts as 1.
std::vector<std::string> WrapToColumns(std::string_view line, int columns);

// The widest single character of the text, in columns: what a row must at least hold.
int WidestCharacter(std::string_view text);

}  // namespace tilehaven
