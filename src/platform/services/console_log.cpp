/*
 * Sends each console message to two places: the standard streams and a list of subscribed
 * handlers. The four short methods all go through Write, which prints first and then calls the
 * handlers in the order they subscribed. Both the output switch and the subscriber list live in
 * one static record that Reset clears.
 */
#include "platform/services/console_log.h"

#include <iostream>
#include <utility>
#include <vector>

namespace tilehaven {
namespace {

struct Subscriber {
  ConsoleLog::SubscriptionId id;
  ConsoleLog::Handler handler;
};

struct ConsoleState {
  bool outputEnabled = true;
  ConsoleLog::SubscriptionId nextId = 1;
  std::vector<Subscriber> subscribers;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

}  // namespace

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  // Reached only by a value outside the enumeration, since each named type returns above.
  return "Log";
}

void ConsoleLog::Log(std::string_view message) { Write(LogType::Log, message); }
void ConsoleLog::Warning(std::string_view message) { Write(LogType::Warning, message); }
void ConsoleLog::Error(std::string_view message) { Write(LogType::Error, message); }
void ConsoleLog::Exception(std::string_view message, std::string_view stackTrace) { Write(LogType::Exception, message, stackTrace); }

void ConsoleLog::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  ConsoleState& state = State();
  // The switch silences the streams only; subscribers are called either way.
  if (state.outputEnabled) {
    std::ostream& out = type == LogType::Log ? std::cout : std::cerr;
    if (type != LogType::Log) out << LogTypeName(type) << ": ";
    out << message << '\n';
    if (!stackTrace.empty()) out << stackTrace << '\n';
    // Flushed each time, so that the text is out even if the process dies right after.
    out.flush();
  }
  // A copy, so that handlers may subscribe or unsubscribe while the event runs.
  std::vector<Subscriber> subscribers = state.subscribers;
  std::string condition(message);
  std::string trace(stackTrace);
  // Because the list is a copy, a handler unsubscribed by an earlier one still gets this message,
  // and one just added waits for the next.
  for (const Subscriber& subscriber : subscribers) subscriber.handler(condition, trace, type);
}

void ConsoleLog::SetOutputEnabled(bool enabled) { State().outputEnabled = enabled; }
bool ConsoleLog::OutputEnabled() { return State().outputEnabled; }

ConsoleLog::SubscriptionId ConsoleLog::Subscribe(Handler handler) {
  ConsoleState& state = State();
  SubscriptionId id = state.nextId++;
  state.subscribers.push_back({id, std::move(handler)});
  return id;
}

// An unknown id removes nothing, so unsubscribing twice does no harm.
void ConsoleLog::Unsubscribe(SubscriptionId id) {
  auto& subscribers = State().subscribers;
  std::erase_if(subscribers, [id](const Subscriber& s) { return s.id == id; });
}

// The id counter is left running: an id kept from before the reset can then never remove a later
// subscriber.
void ConsoleLog::Reset() {
  ConsoleState& state = State();
  state.outputEnabled = true;
  state.subscribers.clear();
}

}  // namespace tilehaven
