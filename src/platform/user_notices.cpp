// Notices on standard error: once per line, held while a terminal presenter has the screen.
#include "platform/user_notices.h"

#include <iostream>
#include <set>
#include <vector>

#include "platform/process_reset.h"

namespace tilehaven {
namespace {

// Writes each distinct notice line to standard error once, or queues it while output is held. Post
// updates the latest line and its number even for a repeat, then drops lines already posted. The
// methods share the single state behind State().
struct NoticeState {
  std::string prefix;
  std::set<std::string, std::less<>> posted;
  std::string latest;
  std::uint64_t number = 0;
  bool held = false;
  std::vector<std::string> waiting;
};

NoticeState& State() {
  static NoticeState state;
  // A static initialiser, so the reset is registered once, on first use.
  static const bool resettable = (RegisterProcessReset([] { UserNotices::Reset(); }), true);
  (void)resettable;
  return state;
}

void Write(const NoticeState& state, const std::string& line) { std::cerr << state.prefix << line << "\n" << std::flush; }

}  // namespace

void UserNotices::Post(std::string_view line) {
  NoticeState& state = State();
  state.latest = std::string(line);
  ++state.number;
  // Recorded before the hold check, so a repeat is not queued twice.
  if (!state.posted.insert(std::string(line)).second) return;
  if (state.held) {
    state.waiting.emplace_back(line);
  } else {
    Write(state, std::string(line));
  }
}

const std::string& UserNotices::latest() { return State().latest; }
std::uint64_t UserNotices::latestNumber() { return State().number; }

void UserNotices::SetPrefix(std::string prefix) { State().prefix = std::move(prefix); }

void UserNotices::Hold() { State().held = true; }

void UserNotices::Release() {
  NoticeState& state = State();
  state.held = false;
  std::vector<std::string> waiting = std::move(state.waiting);
  // A moved-from vector has unspecified contents, hence the explicit clear.
  state.waiting.clear();
  for (const std::string& line : waiting) Write(state, line);
}

// Also drops the prefix, the hold and any waiting lines unwritten.
void UserNotices::Reset() { State() = NoticeState{}; }

}  // namespace tilehaven
