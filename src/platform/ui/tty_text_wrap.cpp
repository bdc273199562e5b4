// Word and character wrapping in terminal columns.
#include "platform/ui/tty_text_wrap.h"

#include <algorithm>

#include "platform/ui/unicode_text.h"

namespace tilehaven {
namespace {

std::string WithoutTrailingSpaces(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::vector<std::string> WrapToColumns(std::string_view line, int columns) {
  columns = std::max(columns, 1);
  std::vector<std::string> rows;
  std::string row;
  int width = 0;
  std::size_t afterSpace = std::string::npos;  // where the row may break, in bytes
  // For example, "ab cd" at 4 columns reaches "ab c" with afterSpace 3; "d" does not fit, so "ab"
  // is stored and "c" starts the next row, which ends as "cd".
  for (const DecodedCharacter& character : DecodeUtf8(line)) {
    std::string_view bytes = line.substr(character.byteOffset, character.byteLength);
    int advance = TerminalColumns(character.codePoint);
    bool space = character.codePoint == U' ';
    // Zero-width characters stay with the row they follow, and an empty row takes its first
    // character even when that is wider than `columns`, so each pass consumes a character.
    if (advance > 0 && width + advance > columns && !row.empty()) {
      std::string rest;
      if (!space && afterSpace != std::string::npos) {
        rest = row.substr(afterSpace);
        row.resize(afterSpace);
      }
      rows.push_back(WithoutTrailingSpaces(std::move(row)));
      row = std::move(rest);
      width = TerminalColumns(row);
      afterSpace = std::string::npos;
      // A space that does not fit is itself the break, so it must not open the next row.
      if (space) continue;
    }
    row += bytes;
    width += advance;
    if (space) afterSpace = row.size();
  }
  // An empty line still gives one empty row.
  if (!row.empty() || rows.empty()) rows.push_back(WithoutTrailingSpaces(std::move(row)));
  return rows;
}

int WidestCharacter(std::string_view text) {
  int widest = 0;
  for (const DecodedCharacter& character : DecodeUtf8(text)) widest = std::max(widest, TerminalColumns(character.codePoint));
  return widest;
}

}  // namespace tilehaven
