// Terminal rendering of UI snapshots: a grid of cells, panels, texts and controls.
#include "platform/ui/tty_screen.h"

#include <algorithm>
#include <cmath>

#include "platform/debug/debug_console.h"
#include "platform/ui/unicode_text.h"

namespace tilehaven {
namespace {

constexpr std::string_view kKeys = "123456789abcdefghijklmnopqrstuvwxyz";

// A grid of glyphs; the right half of a wide glyph is an empty cell.
class CellGrid {
 public:
  CellGrid(int columns, int rows) : columns_(columns), cells_(static_cast<std::size_t>(rows), std::vector<std::string>(columns, " ")) {}

  int rows() const { return static_cast<int>(cells_.size()); }

  // Writes text from a column on, up to (not including) `limit`; returns the column after it.
  int Put(int row, int column, std::string_view text, int limit) {
    limit = std::min(limit, columns_);
    if (row < 0 || row >= rows()) return column;
    for (const DecodedCharacter& character : DecodeUtf8(text)) {
      int width = TerminalColumns(character.codePoint);
      if (width == 0) continue;
      if (column + width > limit) break;
      if (column >= 0) Set(row, column, std::string(text.substr(character.byteOffset, character.byteLength)), width);
      column += width;
    }
    return column;
  }

  void Fill(int row0, int column0, int row1, int column1) {
    for (int r = std::max(row0, 0); r < std::min(row1, rows()); ++r) {
      for (int c = std::max(column0, 0); c < std::min(column1, columns_); ++c) Set(r, c, " ", 1);
    }
  }

  void Box(int row0, int column0, int row1, int column1) {
    Fill(row0, column0, row1, column1);
    for (int c = column0; c < column1; ++c) {
      Put(row0, c, c == column0 || c == column1 - 1 ? "+" : "-", column1);
      Put(row1 - 1, c, c == column0 || c == column1 - 1 ? "+" : "-", column1);
    }
    for (int r = row0 + 1; r < row1 - 1; ++r) {
      Put(r, column0, "|", column1);
      Put(r, column1 - 1, "|", column1);
    }
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> result;
    for (const auto& row : cells_) {
      std::string line;
      for (const std::string& cell : row) line += cell;
      result.push_back(std::move(line));
    }
    return result;
  }

 private:
  void Set(int row, int column, std::string glyph, int width) {
    auto& line = cells_[static_cast<std::size_t>(row)];
    auto at = [&](int c) -> std::string& { return line[static_cast<std::size_t>(c)]; };
    // Overwriting half of a wide glyph clears its other half.
    for (int c = column; c < column + width; ++c) {
      if (at(c).empty() && c > 0) at(c - 1) = " ";
      if (c + 1 < columns_ && at(c + 1).empty() && !at(c).empty()) at(c + 1) = " ";
    }
    at(column) = std::move(glyph);
    if (width == 2) at(column + 1).clear();
  }

  int columns_;
  std::vector<std::vector<std::string>> cells_;
};

struct CellRect {
  int row0, column0, row1, column1;
  int rows() const { return row1 - row0; }
  int columns() const { return column1 - column0; }
  int middleRow() const { return (row0 + row1 - 1) / 2; }
};

class Mapper {
 public:
  Mapper(Vector2 screen, int columns, int rows) : screen_(screen), columns_(columns), rows_(rows) {}

  CellRect Map(const Rect& rect) const {
    CellRect cells{Row(rect.yMax()), Column(rect.x), Row(rect.y), Column(rect.xMax())};
    if (cells.row1 <= cells.row0) cells.row1 = std::min(cells.row0 + 1, rows_);
    if (cells.column1 <= cells.column0) cells.column1 = std::min(cells.column0 + 1, columns_);
    return cells;
  }

 private:
  int Column(float x) const { return std::clamp(static_cast<int>(std::floor(x / screen_.x * static_cast<float>(columns_))), 0, columns_); }
  int Row(float y) const {
    return std::clamp(static_cast<int>(std::floor((screen_.y - y) / screen_.y * static_cast<float>(rows_))), 0, rows_);
  }
  Vector2 screen_;
  int columns_, rows_;
};

std::string ControlLine(const SnapshotElement& element, char key) {
  std::string prefix = key != 0 ? std::string("[") + key + "] " : std::string("[-] ");
  switch (element.kind) {
    case ElementKind::Toggle: return prefix + (element.isOn ? "[x] " : "[ ] ") + element.text;
    case ElementKind::InputField:
      return prefix + (element.placeholder ? "(" + element.text + ")" : element.text) + (element.focused ? "_" : "");
    case ElementKind::Dropdown: return prefix + "< " + element.text + " >";
    default: return prefix + element.text;
  }
}

std::string SliderLine(const SnapshotElement& element, int columns) {
  int width = std::max(10, columns - 7);
  int filled = std::clamp(static_cast<int>(std::lround(element.fraction * static_cast<float>(width))), 0, width);
  int percent = static_cast<int>(element.fraction * 100 + 1e-4f);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(width - filled), '.') +
         "] " + std::to_string(percent) + "%";
}

// Draws a line centred in the cell rectangle's middle row (starting at its left when too wide).
void PutCentred(CellGrid& grid, const CellRect& cells, const std::string& line, int columns) {
  int width = TerminalColumns(line);
  int column = std::max(0, cells.column0 + (cells.columns() - width) / 2);
  grid.Put(cells.middleRow(), column, line, columns);
}

void DrawText(CellGrid& grid, const CellRect& cells, const SnapshotElement& element, int columns) {
  int count = std::min<int>(static_cast<int>(element.lines.size()), std::max(1, cells.rows()));
  int top = cells.row0 + static_cast<int>(static_cast<float>(cells.rows() - count) * VerticalFractionFromTop(element.alignment));
  for (int i = 0; i < count; ++i) {
    const std::string& line = element.lines[static_cast<std::size_t>(i)];
    int width = TerminalColumns(line);
    int column = cells.column0 + static_cast<int>(static_cast<float>(cells.columns() - width) * HorizontalFraction(element.alignment));
    grid.Put(top + i, std::max(0, column), line, columns);
  }
}

}  // namespace

TtyFrame RenderTty(const UiSnapshot& snapshot, int columns, int rows) {
  columns = std::max(columns, 10);
  rows = std::max(rows, 3);
  const int area = rows - 1;
  Mapper mapper(snapshot.screen, columns, area);
  TtyFrame frame;

  // Keys for what can be pressed, in reading order.
  std::vector<std::pair<std::pair<int, int>, const SnapshotElement*>> pressable;
  for (const SnapshotElement& element : snapshot.elements) {
    if (element.focused) frame.focusedInput = element.path;
    if (!element.pressable) continue;
    CellRect cells = mapper.Map(element.rect);
    pressable.push_back({{cells.middleRow(), cells.column0}, &element});
  }
  std::stable_sort(pressable.begin(), pressable.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<const SnapshotElement*, char>> keyOf;
  for (std::size_t i = 0; i < pressable.size() && i < kKeys.size(); ++i) {
    const SnapshotElement& element = *pressable[i].second;
    frame.keys.push_back({kKeys[i], element.object, element.kind, element.path});
    keyOf.emplace_back(&element, kKeys[i]);
  }
  auto keyFor = [&keyOf](const SnapshotElement* element) {
    for (const auto& [known, key] : keyOf) {
      if (known == element) return key;
    }
    return '\0';
  };

  CellGrid grid(columns, rows);
  for (const SnapshotElement& element : snapshot.elements) {
    CellRect cells = mapper.Map(element.rect);
    switch (element.kind) {
      case ElementKind::Panel:
        if (cells.columns() >= 4 && cells.rows() >= 3) grid.Box(cells.row0, cells.column0, cells.row1, cells.column1);
        break;
      case ElementKind::Text: DrawText(grid, cells, element, columns); break;
      case ElementKind::Slider: PutCentred(grid, cells, SliderLine(element, cells.columns()), columns); break;
      default: PutCentred(grid, cells, ControlLine(element, keyFor(&element)), columns); break;
    }
  }
  std::string status = frame.focusedInput.empty() ? "press the key shown in [ ] to use a control; Ctrl-C quits"
                                                  : "typing: Enter submits, Esc leaves the field";
  if (frame.focusedInput.empty() && DebugConsole::enabled()) status += "; F12 or ~: debug console";
  grid.Put(area, 0, status, columns);
  frame.rows = grid.Rows();
  return frame;
}

}  // namespace tilehaven
