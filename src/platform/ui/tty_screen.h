// Drawing a UI snapshot as rows of terminal text, for the terminal presenter.
//
// The screen is mapped onto the grid proportionally (all rows but the last, which is the status
// line). Elements are drawn back to front: a panel (an image at least 4 columns by 3 rows) as a
// box whose inside is cleared, so a dialog hides what lies beneath it; a text as its visible
// lines, each wrapped to the columns of its rectangle, aligned in it; a control as one line in
// the middle of its rectangle: "[1] Retry", a toggle "[2] [x] Sound", a slider as a bar as wide
// as its rectangle "[#####.....]" (the app's own label shows the figure, if it wants one), an
// input field "[3] name_" (the placeholder in parentheses), a drop-down "[4] < option >".
// Controls a person can press now get a key, 1 to 9 then a to z, in reading order; the others
// show "[-]". Wide characters take two columns.
//
// A snapshot fits a terminal when every control's line fits the columns of its rectangle and
// every text, wrapped, fits its rectangle's rows. On a smaller terminal nothing could be read
// without overlaps, so the frame is the one line "terminal too small: needs WxH" instead (as
// "too small: needs WxH" or "needs WxH" where the terminal is narrower than that line).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/ui/ui_snapshot.h"

namespace tilehaven {

struct TtyKey {
  char key = 0;
  Handle<SceneObject> object;
  ElementKind kind = ElementKind::Button;
  std::string path;
};

struct TtyFrame {
  std::vector<std::string> rows;  // each exactly `columns` columns wide
  std::vector<TtyKey> keys;
  std::string focusedInput;  // the path of the input field being typed into, if any
  bool tooSmall = false;
};

struct TtySize {
  int columns = 0;
  int rows = 0;
};

// `notice`, when not empty, takes the status line (unless an input field is being typed into).
TtyFrame RenderTty(const UiSnapshot& snapshot, int columns, int rows, std::string_view notice = {});

// The smallest terminal the snapshot fits, with its rows counted for a terminal `columns` wide
// (or the smallest width, when that is wider): wider rows need fewer lines for a wrapped text.
TtySize MinimumTtySize(const UiSnapshot& snapshot, int columns);

}  // namespace tilehaven
