// Writing glyphs into the terminal grid and noticing overlaps.
#include "platform/ui/tty_cell_grid.h"

#include <algorithm>

#include "platform/ui/unicode_text.h"

namespace tilehaven {

// Without glyphs cells_ has no elements, so Glyph must not be called then; owners_ is always full
// size.
CellGrid::CellGrid(int columns, int rows, bool glyphs)
    : columns_(columns),
      rows_(rows),
      glyphs_(glyphs),
      cells_(glyphs ? static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) : 0, " "),
      owners_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), kNoOwner) {}

std::string& CellGrid::Glyph(int row, int column) { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }
int& CellGrid::Owner(int row, int column) { return owners_[static_cast<std::size_t>(row * columns_ + column)]; }

// Characters left of column 0 are not drawn but still advance the column, so text is clipped
// rather than shifted. A row outside the grid returns the column unchanged.
int CellGrid::Put(int row, int column, std::string_view text, int limit, int owner) {
  limit = std::min(limit, columns_);
  if (row < 0 || row >= rows_) return column;
  for (const DecodedCharacter& character : DecodeUtf8(text)) {
    int width = TerminalColumns(character.codePoint);
    if (width == 0) continue;
    // A wide glyph is never cut in half: at column 9 with a limit of 10 it would need 11, so
    // writing stops.
    if (column + width > limit) break;
    if (column >= 0) Set(row, column, text.substr(character.byteOffset, character.byteLength), width, owner);
    column += width;
  }
  return column;
}

// Clipped to the grid. Resetting the owner is what keeps text drawn here later from counting as an
// overlap with what was cleared.
void CellGrid::Fill(int row0, int column0, int row1, int column1) {
  for (int r = std::max(row0, 0); r < std::min(row1, rows_); ++r) {
    for (int c = std::max(column0, 0); c < std::min(column1, columns_); ++c) Set(r, c, " ", 1, kNoOwner);
  }
}

void CellGrid::Box(int row0, int column0, int row1, int column1) {
  Fill(row0, column0, row1, column1);
  // The border lies inside the half-open rectangle, so its last column is column1 - 1 and its last
  // row row1 - 1.
  for (int c = column0; c < column1; ++c) {
    Put(row0, c, c == column0 || c == column1 - 1 ? "+" : "-", column1);
    Put(row1 - 1, c, c == column0 || c == column1 - 1 ? "+" : "-", column1);
  }
  for (int r = row0 + 1; r < row1 - 1; ++r) {
    Put(r, column0, "|", column1);
    Put(r, column1 - 1, "|", column1);
  }
}

std::vector<std::string> CellGrid::Rows() const {
  std::vector<std::string> result;
  for (int r = 0; r < rows_; ++r) {
    std::string line;
    // The right half of a wide glyph is an empty string and adds nothing, as the glyph itself
    // already fills both columns.
    for (int c = 0; c < columns_; ++c) line += glyphs_ ? cells_[static_cast<std::size_t>(r * columns_ + c)] : " ";
    result.push_back(std::move(line));
  }
  return result;
}

void CellGrid::Set(int row, int column, std::string_view glyph, int width, int owner) {
  for (int c = column; c < column + width && c < columns_; ++c) {
    int& before = Owner(row, c);
    // Only two different elements make an overlap; unowned cells on either side do not. Once set,
    // the flag stays set.
    if (owner != kNoOwner && before != kNoOwner && before != owner) overlapped_ = true;
    before = owner;
  }
  if (!glyphs_) return;
  // Overwriting half of a wide glyph clears its other half.
  for (int c = column; c < column + width; ++c) {
    // An empty cell is the right half of a wide glyph. If one spans columns 2 and 3, writing at 3
    // blanks 2, and writing at 2 blanks 3 through the next check.
    if (Glyph(row, c).empty() && c > 0) Glyph(row, c - 1) = " ";
    if (c + 1 < columns_ && Glyph(row, c + 1).empty() && !Glyph(row, c).empty()) Glyph(row, c + 1) = " ";
  }
  Glyph(row, column) = std::string(glyph);
  if (width == 2) Glyph(row, column + 1).clear();
}

}  // namespace tilehaven
