// The debug console in the terminal: its keys and its screen, for the terminal presenter.
//
// F12 or "~" opens the console (asking for the entry code first) and closes it again. While it
// is open it takes the keyboard and covers the screen: while asking, typed characters form the
// code (Enter tries it, Esc closes); when shown, each option has a key (1 to 9, then a to z):
// a button's key presses it, a text or number property's key starts editing it with its current
// value (typing appends, Backspace deletes, Enter sets it, Esc cancels). A refused code or value
// is shown on the panel's last line.
#pragma once

#include <string>
#include <vector>

namespace tilehaven {

enum class ConsoleKeyKind { Character, Enter, Backspace, Escape, Toggle };

struct ConsoleKey {
  ConsoleKeyKind kind = ConsoleKeyKind::Character;
  std::string text;  // one UTF-8 character, for Character
};

class ConsoleTty {
 public:
  // Whether the console is open (asking for the code or shown) and so takes the keyboard.
  static bool active();
  // Whether typed characters are text now (the entry code or a value being edited), so that
  // "~" is a character rather than the console's key.
  bool typing() const;

  void Key(const ConsoleKey& key);
  // The console's screen: `rows` rows, each exactly `columns` columns wide.
  std::vector<std::string> Render(int columns, int rows) const;

 private:
  void KeyWhileAsking(const ConsoleKey& key);
  void KeyWhileEditing(const ConsoleKey& key);
  void KeyWhileShown(const ConsoleKey& key);

  std::string code_;
  std::string editing_;  // the member being edited; empty when none
  std::string buffer_;
  std::string message_;
};

}  // namespace tilehaven
