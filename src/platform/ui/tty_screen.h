// Drawing a UI snapshot as rows of terminal text, for the terminal presenter.
//
// The screen is mapped onto the grid proportionally (all rows but the last, which is the status
// line). Elements are drawn back to front: a panel (an image at least 4 columns by 3 rows) as a
// box whose inside is cleared, so a dialog hides what lies beneath it; a text as its visible
// lines, one terminal row each, aligned in its rectangle; a control as one line in the middle
// of its rectangle: "[1] Retry", a toggle "[2] [x] Sound", a slider "[#####.....] 50%", an input
// field "[3] name_" (the placeholder in parentheses), a drop-down "[4] < option >". Controls a
// person can press now get a key, 1 to 9 then a to z, in reading order; the others show "[-]".
// Wide characters take two columns.
#pragma once

#include <string>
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
  std::string focusedInput;       // the path of the input field being typed into, if any
};

TtyFrame RenderTty(const UiSnapshot& snapshot, int columns, int rows);

}  // namespace tilehaven
