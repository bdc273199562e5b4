// Terminal rendering of UI snapshots: mapping, panels, texts and controls, and the size that fits.
#include "platform/ui/tty_screen.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/debug/debug_console.h"
#include "platform/ui/tty_cell_grid.h"
#include "platform/ui/tty_text_wrap.h"
#include "platform/ui/unicode_text.h"

namespace tilehaven {
namespace {

constexpr std::string_view kKeys = "123456789abcdefghijklmnopqrstuvwxyz";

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

// ---- elements ----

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

// As wide as its rectangle, so it never moves; the figure is the app's own label to show.
std::string SliderLine(const SnapshotElement& element, int columns) {
  int width = std::max(1, columns - 2);
  int filled = std::clamp(static_cast<int>(std::lround(element.fraction * static_cast<float>(width))), 0, width);
  return "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(width - filled), '.') + "]";
}

// The text's visible lines, each wrapped to the columns it has.
std::vector<std::string> TextRows(const SnapshotElement& element, int columns) {
  std::vector<std::string> rows;
  for (const std::string& line : element.lines) {
    for (std::string& row : WrapToColumns(line, columns)) rows.push_back(std::move(row));
  }
  return rows;
}

// Draws a line centred in the cell rectangle's middle row (starting at its left when too wide).
void PutCentred(CellGrid& grid, const CellRect& cells, const std::string& line, int owner) {
  int width = TerminalColumns(line);
  int column = std::max(0, cells.column0 + (cells.columns() - width) / 2);
  grid.Put(cells.middleRow(), column, line, grid.columns(), owner);
}

void DrawText(CellGrid& grid, const CellRect& cells, const SnapshotElement& element, int owner) {
  std::vector<std::string> rows = TextRows(element, cells.columns());
  int count = std::min<int>(static_cast<int>(rows.size()), std::max(1, cells.rows()));
  int top = cells.row0 + static_cast<int>(static_cast<float>(cells.rows() - count) * VerticalFractionFromTop(element.alignment));
  for (int i = 0; i < count; ++i) {
    const std::string& line = rows[static_cast<std::size_t>(i)];
    int width = TerminalColumns(line);
    int column = cells.column0 + static_cast<int>(static_cast<float>(cells.columns() - width) * HorizontalFraction(element.alignment));
    grid.Put(top + i, std::max(0, column), line, grid.columns(), owner);
  }
}

using KeyFor = std::function<char(const SnapshotElement&)>;

// Every element, back to front, each writing as its own owner.
void DrawElements(CellGrid& grid, const UiSnapshot& snapshot, const Mapper& mapper, const KeyFor& keyFor) {
  for (std::size_t i = 0; i < snapshot.elements.size(); ++i) {
    const SnapshotElement& element = snapshot.elements[i];
    CellRect cells = mapper.Map(element.rect);
    int owner = static_cast<int>(i);
    switch (element.kind) {
      case ElementKind::Panel:
        if (cells.columns() >= 4 && cells.rows() >= 3) grid.Box(cells.row0, cells.column0, cells.row1, cells.column1);
        break;
      case ElementKind::Text: DrawText(grid, cells, element, owner); break;
      case ElementKind::Slider: PutCentred(grid, cells, SliderLine(element, cells.columns()), owner); break;
      default: PutCentred(grid, cells, ControlLine(element, keyFor(element)), owner); break;
    }
  }
}

// ---- fitting ----

// The part of the element's rectangle on the screen.
Rect OnScreen(const Rect& rect, Vector2 screen) {
  float x0 = std::max(rect.x, 0.0f), y0 = std::max(rect.y, 0.0f);
  float x1 = std::min(rect.xMax(), screen.x), y1 = std::min(rect.yMax(), screen.y);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Columns an element's line needs (a text: its widest character, as texts wrap).
int ColumnsNeeded(const SnapshotElement& element) {
  switch (element.kind) {
    case ElementKind::Panel: return 0;
    case ElementKind::Slider: return 3;
    case ElementKind::Text: {
      int widest = 0;
      for (const std::string& line : element.lines) widest = std::max(widest, WidestCharacter(line));
      return widest;
    }
    default: return TerminalColumns(ControlLine(element, 'x'));
  }
}

// The cells a length of `fraction` of the screen gets in a grid of `cells` is at least
// floor(fraction * cells), and every rectangle gets at least one cell: the grid size at which
// `needed` cells are certain. The small margin keeps float rounding on the safe side.
int GridSizeFor(int needed, float length, float screenLength) {
  if (needed <= 1 || length <= 0) return 0;
  return static_cast<int>(std::ceil(static_cast<float>(needed) * screenLength / length + 1e-3f));
}

// What every element needs of its own rectangle: its line's columns, a wrapped text's rows
// (counted at `columns`, or at the width needed when that is more).
TtySize OwnRoomNeeded(const UiSnapshot& snapshot, int columns) {
  TtySize size{1, 2};
  for (const SnapshotElement& element : snapshot.elements) {
    Rect rect = OnScreen(element.rect, snapshot.screen);
    size.columns = std::max(size.columns, GridSizeFor(ColumnsNeeded(element), rect.width, snapshot.screen.x));
  }
  // Column mapping does not depend on the rows; any row count serves to measure widths.
  Mapper widths(snapshot.screen, std::max(columns, size.columns), 1);
  int area = 1;
  for (const SnapshotElement& element : snapshot.elements) {
    if (element.kind != ElementKind::Text) continue;
    Rect rect = OnScreen(element.rect, snapshot.screen);
    int lines = static_cast<int>(TextRows(element, widths.Map(element.rect).columns()).size());
    area = std::max(area, GridSizeFor(lines, rect.height, snapshot.screen.y));
  }
  size.rows = std::max(size.rows, area + 1);  // and the status line
  return size;
}

// Whether the elements, drawn at this size, stay clear of each other's text.
bool DrawsApart(const UiSnapshot& snapshot, int columns, int rows) {
  CellGrid grid(columns, rows, false);
  DrawElements(grid, snapshot, Mapper(snapshot.screen, columns, rows - 1), [](const SnapshotElement&) { return 'x'; });
  return !grid.overlapped();
}

bool Fits(const UiSnapshot& snapshot, int columns, int rows) {
  TtySize own = OwnRoomNeeded(snapshot, columns);
  return columns >= own.columns && rows >= own.rows && DrawsApart(snapshot, columns, rows);
}

// The message in the first of its forms that fits, so the size is never cut off.
TtyFrame TooSmall(int columns, int rows, TtySize needed) {
  std::string size = std::to_string(needed.columns) + "x" + std::to_string(needed.rows);
  std::string line = size;
  for (std::string form : {"terminal too small: needs " + size, "too small: needs " + size, "needs " + size}) {
    if (TerminalColumns(form) <= columns) {
      line = std::move(form);
      break;
    }
  }
  CellGrid grid(columns, rows);
  grid.Put(0, 0, line, columns);
  TtyFrame frame;
  frame.rows = grid.Rows();
  frame.tooSmall = true;
  return frame;
}

}  // namespace

TtySize MinimumTtySize(const UiSnapshot& snapshot, int columns) {
  TtySize own = OwnRoomNeeded(snapshot, columns);
  // Elements that share a row or touch side by side need more rows, or more columns; a panel
  // whose texts overlap at any size does so by design, and only its own room counts then.
  int width = std::max(columns, own.columns);
  for (int widened = 0; widened < 3; ++widened, width += std::max(1, width / 2)) {
    int enough = std::max(own.rows * 3, own.rows + 24);
    for (int rows = own.rows; rows <= enough; ++rows) {
      if (DrawsApart(snapshot, width, rows)) return {widened == 0 ? own.columns : width, rows};
    }
  }
  return own;
}

TtyFrame RenderTty(const UiSnapshot& snapshot, int columns, int rows, std::string_view notice) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  if (!Fits(snapshot, columns, rows)) {
    // Otherwise the overlaps are the panel's own, found at every size: it is drawn as it is.
    TtySize needed = MinimumTtySize(snapshot, columns);
    if (columns < needed.columns || rows < needed.rows) return TooSmall(columns, rows, needed);
  }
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
  auto keyFor = [&keyOf](const SnapshotElement& element) {
    for (const auto& [known, key] : keyOf) {
      if (known == &element) return key;
    }
    return '\0';
  };

  CellGrid grid(columns, rows);
  DrawElements(grid, snapshot, mapper, keyFor);
  std::string status = !frame.focusedInput.empty() ? "typing: Enter submits, Esc leaves the field"
                       : !notice.empty()           ? std::string(notice)
                                                   : "press the key shown in [ ] to use a control; Ctrl-C quits";
  if (frame.focusedInput.empty() && notice.empty() && DebugConsole::enabled()) status += "; F12 or ~: debug console";
  grid.Put(area, 0, status, columns);
  frame.rows = grid.Rows();
  return frame;
}

}  // namespace tilehaven
