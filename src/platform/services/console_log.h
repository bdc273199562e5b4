// The host console log: levelled output to standard error and the log-message event.
//
// The event always fires, whether or not console output is switched on; switching the logger
// off (as the start-up sequence does) only silences what is written to the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tilehaven {

// Numbering is part of the contract with Lua and the file log.
enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

class ConsoleLog {
 public:
  using Handler = std::function<void(const std::string& condition, const std::string& stackTrace, LogType type)>;
  using SubscriptionId = std::uint64_t;

  static void Log(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  // An exception caught by the host (a component callback or a FrameTask step that threw).
  static void Exception(std::string_view message, std::string_view stackTrace = {});
  static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

  // Console output on or off; the event fires either way.
  static void SetOutputEnabled(bool enabled);
  static bool OutputEnabled();

  // Handlers run in subscription order; a handler may unsubscribe itself while it runs.
  static SubscriptionId Subscribe(Handler handler);
  static void Unsubscribe(SubscriptionId id);

  // Restores output and drops every handler; part of the platform's process reset.
  static void Reset();
};

}  // namespace tilehaven
