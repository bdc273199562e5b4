// The terminal presenter: a person at a terminal sees the panels and presses keys.
//
// Each frame it reads the keys typed since the last one (without waiting) and acts on them with
// the keys of the screen the person saw (after a press, further keys wait for the next screen),
// then draws the new screen (tty_screen.h), writing only the rows that changed. A key shown
// next to a control clicks it through the pointer (a drop-down's key chooses its next option).
// While an input field is being typed into, keys go to it: Enter submits, Backspace deletes,
// Esc leaves. When the app has a debug console, F12 or "~" opens it over the screen
// (platform/debug/console_tty.h) and it takes the keys until it closes. The status line shows the
// latest user notice (user_notices.h) until the next key press; a terminal too small for the
// panels shows one line saying what size it needs, and the panels again once it is resized. The
// terminal is given back when the presenter ends, at exit and on signals (terminal_session.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/debug/console_tty.h"
#include "platform/ui/presenter.h"
#include "platform/ui/terminal_session.h"
#include "platform/ui/tty_screen.h"

namespace tilehaven {

class TtyPresenter : public UiPresenter {
 public:
  TtyPresenter(Engine& engine, int inputFd, int outputFd, std::vector<std::string> presses = {});

 protected:
  void BeforeSnapshot() override;
  void Present(const UiSnapshot& snapshot) override;

 private:
  // Acts on typed bytes; returns how many were used (up to and including a press).
  std::size_t Type(const std::string& bytes);
  bool PressKey(char key);
  // Hands the character at `at` to the console; returns its length in bytes.
  std::size_t TypeIntoConsole(const std::string& bytes, std::size_t at);
  void Draw(const TtyFrame& frame, int columns, int rows);

  TerminalSession terminal_;
  std::string pending_;  // typed, not acted on yet
  TtyFrame shown_;
  ConsoleTty console_;
  bool showingConsole_ = false;
  int shownColumns_ = 0;
  int shownRows_ = 0;
  std::uint64_t dismissedNotice_ = 0;
};

}  // namespace tilehaven
