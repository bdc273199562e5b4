// The terminal's debug console: key handling and drawing.
#include "platform/debug/console_tty.h"

#include <string_view>

#include "platform/debug/debug_console.h"
#include "platform/ui/unicode_text.h"

namespace tilehaven {
namespace {

// 35 keys; usable options beyond that are listed without one.
constexpr std::string_view kKeys = "123456789abcdefghijklmnopqrstuvwxyz";

// The text cut or padded to exactly `columns` terminal columns.
std::string Fit(std::string_view text, int columns) {
  std::string out;
  int used = 0;
  for (const DecodedCharacter& character : DecodeUtf8(text)) {
    int width = TerminalColumns(character.codePoint);
    // A wide character that would cross the edge is left out whole, and the padding below fills
    // its place so the row keeps its exact width.
    if (used + width > columns) break;
    out += text.substr(character.byteOffset, character.byteLength);
    used += width;
  }
  return out + std::string(static_cast<std::size_t>(columns - used), ' ');
}

// The options in listing order, with the key each gets (0 for one that cannot be used).
struct KeyedOption {
  const OptionCategory* category;
  const DebugOption* option;
  char key;
};

// KeyWhileShown and Render both number the options through this function, so the key on the screen
// is the key that works. The result points into `categories`, which must outlive it and stay
// unchanged; callers therefore keep the list in a local variable.
std::vector<KeyedOption> Keyed(const std::vector<OptionCategory>& categories) {
  std::vector<KeyedOption> keyed;
  std::size_t next = 0;
  for (const OptionCategory& category : categories) {
    for (const DebugOption& option : category.options) {
      bool usable = option.kind == OptionKind::Button || option.editable();
      // An option that cannot be used takes no key, so the next usable one gets the next key in
      // the row.
      char key = usable && next < kKeys.size() ? kKeys[next++] : '\0';
      keyed.push_back({&category, &option, key});
    }
  }
  return keyed;
}

void DropLastCharacter(std::string& text) {
  std::vector<DecodedCharacter> characters = DecodeUtf8(text);
  // Cuts at the start of the last decoded character, so one of several bytes goes as a whole;
  // empty text stays empty.
  if (!characters.empty()) text.erase(characters.back().byteOffset);
}

}  // namespace

bool ConsoleTty::active() { return DebugConsole::state() != ConsoleState::Hidden; }

bool ConsoleTty::typing() const {
  ConsoleState state = DebugConsole::state();
  return state == ConsoleState::AskingCode || (state == ConsoleState::Shown && !editing_.empty());
}

void ConsoleTty::Key(const ConsoleKey& key) {
  // Handled before the state is looked at, so it works while asking, shown or editing. Half-typed
  // input and old messages are dropped and do not reappear at the next opening.
  if (key.kind == ConsoleKeyKind::Toggle) {
    if (active()) {
      DebugConsole::HideDebugPanel();
    } else {
      DebugConsole::ShowDebugPanel(true);
    }
    code_.clear();
    editing_.clear();
    message_.clear();
    return;
  }
  switch (DebugConsole::state()) {
    case ConsoleState::Hidden: return;
    case ConsoleState::AskingCode: KeyWhileAsking(key); return;
    case ConsoleState::Shown: editing_.empty() ? KeyWhileShown(key) : KeyWhileEditing(key); return;
  }
}

void ConsoleTty::KeyWhileAsking(const ConsoleKey& key) {
  switch (key.kind) {
    case ConsoleKeyKind::Character: code_ += key.text; break;
    case ConsoleKeyKind::Backspace: DropLastCharacter(code_); break;
    case ConsoleKeyKind::Escape:
      DebugConsole::HideDebugPanel();
      code_.clear();
      break;
    case ConsoleKeyKind::Enter:
      message_ = DebugConsole::EnterCode(code_) ? "" : "wrong entry code";
      // Cleared after a refused code as well, so each try starts from nothing.
      code_.clear();
      break;
    case ConsoleKeyKind::Toggle: break;
  }
}

void ConsoleTty::KeyWhileEditing(const ConsoleKey& key) {
  switch (key.kind) {
    case ConsoleKeyKind::Character: buffer_ += key.text; break;
    case ConsoleKeyKind::Backspace: DropLastCharacter(buffer_); break;
    case ConsoleKeyKind::Escape: editing_.clear(); break;
    case ConsoleKeyKind::Enter:
      // Editing ends whether or not the value was accepted; the returned text is what Render
      // shows. The buffer may keep its old text, since KeyWhileShown refills it before the next
      // edit.
      message_ = DebugConsole::SetValue(editing_, buffer_);
      editing_.clear();
      break;
    case ConsoleKeyKind::Toggle: break;
  }
}

void ConsoleTty::KeyWhileShown(const ConsoleKey& key) {
  if (key.kind == ConsoleKeyKind::Escape) {
    DebugConsole::HideDebugPanel();
    return;
  }
  // Option keys are single bytes, so a character of several bytes cannot match one.
  if (key.kind != ConsoleKeyKind::Character || key.text.size() != 1) return;
  std::vector<OptionCategory> categories = DebugConsole::Categories();
  for (const KeyedOption& keyed : Keyed(categories)) {
    if (keyed.key == '\0' || keyed.key != key.text[0]) continue;
    if (keyed.option->kind == OptionKind::Button) {
      message_ = DebugConsole::Press(keyed.option->member);
    } else {
      // The member's name is kept rather than a pointer to the option, because the list of
      // categories is local to this call and is fetched again by Render.
      editing_ = keyed.option->member;
      buffer_ = keyed.option->get ? keyed.option->get() : std::string();
      message_.clear();
    }
    return;
  }
}

std::vector<std::string> ConsoleTty::Render(int columns, int rows) const {
  std::vector<std::string> lines = {" 调试控制台 (debug console)", ""};
  std::string status;
  if (DebugConsole::state() == ConsoleState::AskingCode) {
    // Shows the length of the typed code but not its characters: one star per UTF-16 unit, so a
    // character needing a surrogate pair shows two.
    lines.push_back(" entry code: " + std::string(Utf16Length(code_), '*') + "_");
    status = "type the entry code, Enter opens the console, Esc closes it";
  } else {
    std::vector<OptionCategory> categories = DebugConsole::Categories();
    const OptionCategory* category = nullptr;
    for (const KeyedOption& keyed : Keyed(categories)) {
      // The heading is written when the first option of a category comes up, so a category without
      // options has none.
      if (keyed.category != category) {
        category = keyed.category;
        lines.push_back(" " + category->name);
      }
      std::string key = keyed.key != '\0' ? std::string("[") + keyed.key + "] " : "[-] ";
      std::string line = "   " + key + keyed.option->shownName();
      if (keyed.option->kind != OptionKind::Button) {
        bool editing = keyed.option->member == editing_;
        line += ": " + (editing ? buffer_ + "_" : (keyed.option->get ? keyed.option->get() : std::string()));
      }
      lines.push_back(std::move(line));
    }
    status = editing_.empty() ? "press the key shown in [ ] to use an option; F12, ~ or Esc closes the console"
                              : "typing: Enter sets the value, Esc cancels";
  }
  if (!message_.empty()) lines.push_back(" " + message_);
  std::vector<std::string> screen;
  // The bottom row is kept for the status: with 24 rows, the first 23 lines are drawn above it,
  // and missing lines become blank rows that still cover the screen.
  for (int row = 0; row < rows - 1; ++row) {
    screen.push_back(Fit(static_cast<std::size_t>(row) < lines.size() ? lines[static_cast<std::size_t>(row)] : "", columns));
  }
  screen.push_back(Fit(status, columns));
  return screen;
}

}  // namespace tilehaven
