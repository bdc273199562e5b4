// Line-per-change output of the debug console.
#include "platform/debug/console_lines.h"

#include <ostream>

namespace tilehaven {
namespace {

// Keeps a value on one output line: line breaks become \n, and quotes and backslashes are escaped
// so that the closing quote stays recognisable.
std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\n') {
      quoted += "\\n";
      continue;
    }
    quoted += c;
  }
  return quoted + "\"";
}

const char* KindWord(OptionKind kind) {
  switch (kind) {
    case OptionKind::Text: return "text";
    case OptionKind::Number: return "number";
    case OptionKind::Button: return "button";
  }
  return "text";
}

}  // namespace

std::string DescribeOption(const std::string& category, const DebugOption& option) {
  std::string line = std::string(KindWord(option.kind)) + " " + category + "/" + option.shownName() + " (" + option.member + ")";
  // A property without a getter is listed with an empty value; a button has no value at all.
  if (option.kind != OptionKind::Button) line += " " + Quote(option.get ? option.get() : std::string());
  if (option.kind != OptionKind::Button && !option.editable()) line += " (read-only)";
  return line;
}

void ConsoleLines::Report(std::ostream& out) {
  ConsoleState now = DebugConsole::state();
  if (now != shown_) {
    if (now == ConsoleState::Hidden) out << "debug: hidden\n";
    if (now == ConsoleState::AskingCode) out << "debug: asking for the entry code\n";
    if (now == ConsoleState::Shown) out << "debug: shown\n";
    // Forgetting the old lines makes the next showing list every option again, even those whose
    // values did not change.
    described_.clear();
    shown_ = now;
  }
  if (now != ConsoleState::Shown) return;
  for (const OptionCategory& category : DebugConsole::Categories()) {
    for (const DebugOption& option : category.options) {
      std::string line = DescribeOption(category.name, option);
      // A member not seen before gets an empty entry here. A described line is never empty, so the
      // comparison differs and the option is printed the first time.
      std::string& before = described_[option.member];
      if (before != line) out << "debug: " << line << "\n";
      before = std::move(line);
    }
  }
}

}  // namespace tilehaven
