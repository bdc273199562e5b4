// The debug console stand-in: an options registry behind a panel protected by an entry code.
//
// The console exists only when the app gives it an entry code (the app setting
// "debug_console_code"); without one it can never be shown and every operation that would show
// it does nothing. Showing it with the code required asks for the code once per run: after the
// right code it opens, and later showings in the same run open at once (as the phone's console
// does unless told to ask every time). Presenters draw it (the terminal on F12 or "~", the plain
// presenter as lines) and the control input drives it; all of them go through the operations
// below, so a person, a test and a bot see the same console.
//
// Process-wide; part of the platform's process reset (containers, code and state are forgotten).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/debug/debug_option.h"

namespace tilehaven {

enum class ConsoleState { Hidden, AskingCode, Shown };

struct OptionCategory {
  std::string name;
  std::vector<DebugOption> options;  // in the console's order
};

class DebugConsole {
 public:
  static void SetEntryCode(std::optional<std::string> code);
  // Whether there is a console at all (an entry code is set).
  static bool enabled();

  static void AddOptionContainer(std::shared_ptr<OptionContainer> container);
  static void RemoveOptionContainer(const OptionContainer& container);

  static ConsoleState state();
  static void ShowDebugPanel(bool requireEntryCode = true);
  static void HideDebugPanel();
  // While asking for the code: opens the panel if `code` is the entry code; false otherwise.
  static bool EnterCode(const std::string& code);

  // Every option of every container, by category.
  static std::vector<OptionCategory> Categories();
  // The option with that member name (the first container that has one), or none.
  static std::optional<DebugOption> Find(const std::string& member);
  // Only while the panel is shown. Failures are texts for the one who asked (unknown member,
  // a button, a read-only property, a number out of its range, an option that threw, which is
  // also reported to the console log as an exception); empty means done.
  static std::string SetValue(const std::string& member, const std::string& value);
  static std::string Press(const std::string& member);

  static void Reset();
};

}  // namespace tilehaven
