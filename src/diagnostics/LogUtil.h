// The file log: one plain-text file per run in the temporary cache directory.
//
// Records go to "<cache>/player_log_yyyy-MM-dd-HH-mm-ss.txt" (the local time the file was
// opened), appended, UTF-8, each followed by an empty line. The file is opened on the first
// record; opening it deletes log files of earlier runs that are two whole days old. Exceptions the
// host reports through the console log's event are written too, whether or not console output
// is on. Nothing switches this log off.
//
// Lifecycle: the first call of any operation subscribes to the console log; the first record
// opens the file; Dispose flushes, closes and unsubscribes. A record written after Dispose is
// not lost: it reopens this run's file, appends and closes it again at once (no clean-up, no
// exception capture). A second Dispose does nothing.
//
// Failures opening or writing the file throw tilehaven::files::FileError to the caller; a bad
// composite format throws tilehaven::FormatError before anything is written. Old files that
// cannot be examined are left alone; one that cannot be deleted is reported as a console
// warning, and the clean-up goes on.
#pragma once

#include <array>
#include <concepts>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "platform/util/local_time.h"

namespace OrvoGameLuaFramework {

template <typename... Values>
concept LogValues = sizeof...(Values) > 0 && (std::constructible_from<tilehaven::FormatValue, const Values&> && ...);

class LogUtil {
 public:
  using Args = std::span<const tilehaven::FormatValue>;

  // Placeholders ("{0}", "{1}", ...) are filled only when args is non-empty; otherwise braces
  // in the message are written as they stand.
  // "[<local date-time>]<message>", the time as "yyyy-MM-dd HH:mm:ss".
  static void Log(std::string_view message, Args args = {});
  static void LogError(std::string_view message, Args args = {});
  static void LogWarning(std::string_view message, Args args = {});
  // The one writer: the message alone.
  static void LogToFile(std::string_view message, Args args = {});

  // Log("请求版本信息:url:{0} param:{1}", url, body): the values become the args.
  template <typename... Values>
  requires LogValues<Values...>
  static void Log(std::string_view message, const Values&... values) { Log(message, Args(Pack(values...))); }
  template <typename... Values>
  requires LogValues<Values...>
  static void LogError(std::string_view message, const Values&... values) { LogError(message, Args(Pack(values...))); }
  template <typename... Values>
  requires LogValues<Values...>
  static void LogWarning(std::string_view message, const Values&... values) { LogWarning(message, Args(Pack(values...))); }
  template <typename... Values>
  requires LogValues<Values...>
  static void LogToFile(std::string_view message, const Values&... values) { LogToFile(message, Args(Pack(values...))); }

  // This run's open file, opened (and the clean-up run) on first access. Throws
  // std::logic_error after Dispose.
  static std::ostream& LogStream();
  // Deletes "player_log_*" files whose name's date-time is two whole days before now or more.
  static void CheckLog();
  // The console log's event handler: writes "<condition>\n<stackTrace>" for exceptions only.
  static void OnException(const std::string& condition, const std::string& stackTrace, tilehaven::LogType type);
  static void Dispose();

  // The file of this run; empty until it is opened.
  static std::filesystem::path LogFilePath();

  // ---- for tests and the virtual clock ----
  // Where "now" comes from: names the file, stamps Log records, dates the clean-up. An empty
  // function means the system clock.
  using LocalClock = std::function<tilehaven::LocalDateTime()>;
  static void SetLocalClock(LocalClock clock);
  // Closes the file, unsubscribes and forgets everything (the clock too), as if the process
  // had just started: the next call opens a new file, as a new run would.
  static void ResetForTests();

 private:
  template <typename... Values>
  static std::array<tilehaven::FormatValue, sizeof...(Values)> Pack(const Values&... values) {
    return {tilehaven::FormatValue(values)...};
  }
};

}  // namespace OrvoGameLuaFramework
