// The debug console stand-in: registry, entry code and panel state.
#include "platform/debug/debug_console.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/process_reset.h"
#include "platform/services/console_log.h"

namespace tilehaven {
namespace {

// Keeps one process-wide registry of option containers and a panel state that gates changes to
// them. An entry code must be set before the panel can leave Hidden; showing it then leads either
// straight to Shown or through AskingCode, where the right code unlocks it for later showings.
// Listing asks the containers for fresh options each time, and lookup, setting and pressing all
// build on that listing. Setting and pressing work only while the panel is shown and answer with a
// failure text, empty on success.
struct ConsoleData {
  std::optional<std::string> entryCode;
  std::vector<std::shared_ptr<OptionContainer>> containers;
  ConsoleState state = ConsoleState::Hidden;
  bool unlocked = false;  // the code was entered in this run
};

// A function-local static is constructed on first use, so it is ready even for a call made during
// another file's static initialization.
ConsoleData& Data() {
  static ConsoleData data;
  return data;
}

// The comma expression yields true just to give the constant a value; its initialization performs
// the registration.
const bool registered = (RegisterProcessReset([] { DebugConsole::Reset(); }), true);

std::optional<double> ParseNumber(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // The whole text must be consumed: "12" parses, while "12px" stops early and " 12" fails because
  // from_chars skips no leading space.
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

std::string CheckNumber(const DebugOption& option, const std::string& value) {
  std::optional<double> number = ParseNumber(value);
  if (!number) return option.member + " takes a number, not \"" + value + "\"";
  // Both bounds are accepted: with a range of 1 to 10, 10 passes and 10.5 is refused. Without a
  // range, parsing is the only check.
  if (const auto& range = option.attributes.numberRange; range && (*number < range->minimum || *number > range->maximum)) {
    return option.member + " must lie between " + std::to_string(range->minimum) + " and " + std::to_string(range->maximum);
  }
  return {};
}

// An option that throws is reported as an exception, and its failure is the answer.
template <class Action>
std::string Guarded(const std::string& member, Action action) {
  try {
    action();
    return {};
  } catch (const std::exception& error) {
    ConsoleLog::Exception(error.what(), "  at the debug console's option " + member);
    return member + " failed: " + error.what();
  }
}

}  // namespace

void DebugConsole::SetEntryCode(std::optional<std::string> code) {
  Data().entryCode = std::move(code);
  if (!Data().entryCode) Data().state = ConsoleState::Hidden;
}

bool DebugConsole::enabled() { return Data().entryCode.has_value(); }

void DebugConsole::AddOptionContainer(std::shared_ptr<OptionContainer> container) {
  if (container) Data().containers.push_back(std::move(container));
}

void DebugConsole::RemoveOptionContainer(const OptionContainer& container) {
  // Matches by address, so a container added twice loses both entries.
  std::erase_if(Data().containers, [&container](const auto& held) { return held.get() == &container; });
}

ConsoleState DebugConsole::state() { return Data().state; }

void DebugConsole::ShowDebugPanel(bool requireEntryCode) {
  ConsoleData& data = Data();
  if (!data.entryCode) return;
  // Showing without requiring the code leaves unlocked unchanged, so a later showing that requires
  // it can still ask.
  data.state = requireEntryCode && !data.unlocked ? ConsoleState::AskingCode : ConsoleState::Shown;
}

void DebugConsole::HideDebugPanel() { Data().state = ConsoleState::Hidden; }

bool DebugConsole::EnterCode(const std::string& code) {
  ConsoleData& data = Data();
  // A wrong code leaves the state at AskingCode, so another attempt can follow.
  if (data.state != ConsoleState::AskingCode || !data.entryCode || code != *data.entryCode) return false;
  data.unlocked = true;
  data.state = ConsoleState::Shown;
  return true;
}

std::vector<OptionCategory> DebugConsole::Categories() {
  std::vector<OptionCategory> categories;
  // A copy: an option may add or remove containers.
  std::vector<std::shared_ptr<OptionContainer>> containers = Data().containers;
  for (const auto& container : containers) {
    for (DebugOption& option : container->Options()) {
      auto found = std::find_if(categories.begin(), categories.end(),
                                [&option](const OptionCategory& c) { return c.name == option.attributes.category; });
      // Insertion may reallocate the vector, so found must take the returned iterator before it is
      // used below.
      if (found == categories.end()) found = categories.insert(categories.end(), {option.attributes.category, {}});
      found->options.push_back(std::move(option));
    }
  }
  for (OptionCategory& category : categories) {
    // Stability keeps equal priorities in container order: priorities 2, 1, 1 become the second,
    // third, then first option.
    std::stable_sort(category.options.begin(), category.options.end(),
                     [](const DebugOption& a, const DebugOption& b) { return a.attributes.sortPriority < b.attributes.sortPriority; });
  }
  return categories;
}

std::optional<DebugOption> DebugConsole::Find(const std::string& member) {
  for (OptionCategory& category : Categories()) {
    for (DebugOption& option : category.options) {
      // The list is a temporary built for this call, so the option is moved out to outlive it. If
      // names repeat, the first in listing order wins.
      if (option.member == member) return std::move(option);
    }
  }
  return std::nullopt;
}

std::string DebugConsole::SetValue(const std::string& member, const std::string& value) {
  if (state() != ConsoleState::Shown) return "the debug console is not shown";
  std::optional<DebugOption> option = Find(member);
  if (!option) return "the debug console has no option " + member;
  if (!option->editable()) return member + " cannot be edited";
  if (option->kind == OptionKind::Number) {
    if (std::string failure = CheckNumber(*option, value); !failure.empty()) return failure;
  }
  // The setter receives the original text, even for a number; the parsed value serves only the
  // check.
  return Guarded(member, [&] { option->set(value); });
}

std::string DebugConsole::Press(const std::string& member) {
  if (state() != ConsoleState::Shown) return "the debug console is not shown";
  std::optional<DebugOption> option = Find(member);
  if (!option) return "the debug console has no option " + member;
  if (option->kind != OptionKind::Button || !option->press) return member + " is not a button";
  return Guarded(member, [&] { option->press(); });
}

void DebugConsole::Reset() { Data() = {}; }

}  // namespace tilehaven
