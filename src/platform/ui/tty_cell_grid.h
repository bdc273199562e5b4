// The terminal presenter's grid of cells: glyphs, and which element wrote each cell.
//
// A wide glyph takes two cells (the right one is empty); overwriting half of one clears the other
// half. Cells written for an element keep its number, so that drawing another element's text
// over them shows as an overlap; a panel's box clears what lies beneath it (hidden, not
// overlapped). Without glyphs only the numbers are kept, for trying out terminal sizes cheaply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tilehaven {

class CellGrid {
 public:
  static constexpr int kNoOwner = -1;

  CellGrid(int columns, int rows, bool glyphs = true);

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Writes text from a column on, up to (not including) `limit`; returns the column after it.
  int Put(int row, int column, std::string_view text, int limit, int owner = kNoOwner);
  // Clears the cells of the half-open rectangle.
  void Fill(int row0, int column0, int row1, int column1);
  // A cleared rectangle with a border of "+", "-" and "|".
  void Box(int row0, int column0, int row1, int column1);

  // Whether an element's text was written over another's.
  bool overlapped() const { return overlapped_; }
  // Each row exactly `columns` columns wide.
  std::vector<std::string> Rows() const;

 private:
  std::string& Glyph(int row, int column);
  int& Owner(int row, int column);
  void Set(int row, int column, std::string_view glyph, int width, int owner);

  int columns_;
  int rows_;
  bool glyphs_;
  std::vector<std::string> cells_;  // row by row; empty when glyphs are not kept
  std::vector<int> owners_;
  bool overlapped_ = false;
};

}  // namespace tilehaven
