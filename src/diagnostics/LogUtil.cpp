// The file log's state, its writer, the clean-up of old files and exception capture.
#include "diagnostics/LogUtil.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/process_reset.h"
#include "platform/services/app_paths.h"
#include "platform/services/file_system.h"

namespace OrvoGameLuaFramework {
namespace {

namespace fs = std::filesystem;
using tilehaven::LocalDateTime;

constexpr std::string_view kPrefix = "player_log_";
constexpr std::int64_t kSecondsPerDay = 86400;

struct LogState {
  bool initialised = false;
  tilehaven::ConsoleLog::SubscriptionId subscription = 0;
  std::optional<std::ofstream> fileStream;
  fs::path filePath;
  bool disposed = false;
  std::int32_t logCount = 0;
  LogUtil::LocalClock clock;
};

LogState& State() {
  static LogState state;
  static const bool resettable = (tilehaven::RegisterProcessReset([] { LogUtil::ResetForTests(); }), true);
  (void)resettable;
  return state;
}

// The facade's static initialisation: every operation starts here.
LogState& Initialised() {
  LogState& state = State();
  if (!state.initialised) {
    state.initialised = true;
    state.subscription =
        tilehaven::ConsoleLog::Subscribe([](const std::string& condition, const std::string& stackTrace, tilehaven::LogType type) {
          LogUtil::OnException(condition, stackTrace, type);
        });
  }
  return state;
}

LocalDateTime Now() {
  const LogState& state = State();
  return state.clock ? state.clock() : tilehaven::LocalNow();
}

std::string Digits(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// "yyyy-MM-dd<between>HH<inTime>mm<inTime>ss"
std::string Stamp(const LocalDateTime& t, char between, char inTime) {
  return Digits(t.year, 4) + '-' + Digits(t.month, 2) + '-' + Digits(t.day, 2) + between + Digits(t.hour, 2) + inTime +
         Digits(t.minute, 2) + inTime + Digits(t.second, 2);
}

std::string FileStamp(const LocalDateTime& t) { return Stamp(t, '-', '-'); }
std::string RecordStamp(const LocalDateTime& t) { return Stamp(t, ' ', ':'); }

std::error_code LastError() {
  // A stream that failed without a system error (none is known to) still gets a meaningful code.
  return {errno != 0 ? errno : EIO, std::system_category()};
}

void OpenForAppend(std::ofstream& stream, const fs::path& path) {
  errno = 0;
  stream.open(path, std::ios::binary | std::ios::app);
  if (!stream) throw tilehaven::files::FileError("cannot open log file", path, LastError());
}

void WriteOrThrow(std::ofstream& stream, const fs::path& path, std::string_view bytes) {
  errno = 0;
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream) throw tilehaven::files::FileError("cannot write log file", path, LastError());
}

void FlushOrThrow(std::ofstream& stream, const fs::path& path) {
  errno = 0;
  stream.flush();
  if (!stream) throw tilehaven::files::FileError("cannot write log file", path, LastError());
}

fs::path PathForNow() { return tilehaven::AppPaths::TemporaryCache() / (std::string(kPrefix) + FileStamp(Now()) + ".txt"); }

// After Dispose a record still reaches this run's file, which is closed again at once.
void AppendAfterDispose(LogState& state, std::string_view record) {
  if (state.filePath.empty()) state.filePath = PathForNow();
  std::ofstream stream;
  OpenForAppend(stream, state.filePath);
  WriteOrThrow(stream, state.filePath, record);
  FlushOrThrow(stream, state.filePath);
}

// ---- clean-up ----

std::optional<int> ParseNumber(std::string_view text) {
  int value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The date-time in a log file's name: "player_log_" removed wherever it occurs, the first six
// hyphen-separated pieces as year, month, day, hour, minute and second.
std::string WithoutPrefix(std::string_view name) {
  // One left-to-right pass: removing a prefix does not make a new one out of its neighbours.
  std::string rest;
  std::size_t from = 0;
  for (std::size_t at = name.find(kPrefix); at != std::string_view::npos; at = name.find(kPrefix, from)) {
    rest.append(name, from, at - from);
    from = at + kPrefix.size();
  }
  rest.append(name, from);
  return rest;
}

std::optional<LocalDateTime> DateInName(std::string_view stem) {
  const std::string name = WithoutPrefix(stem);
  std::vector<int> numbers;
  std::string_view rest = name;
  while (numbers.size() < 6) {
    std::size_t hyphen = rest.find('-');
    std::optional<int> number = ParseNumber(rest.substr(0, hyphen));
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    if (hyphen == std::string_view::npos) break;
    rest.remove_prefix(hyphen + 1);
  }
  if (numbers.size() < 6) return std::nullopt;
  LocalDateTime time{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
  if (!tilehaven::IsValid(time)) return std::nullopt;
  return time;
}

bool OldEnoughToDelete(const LocalDateTime& fileTime, const LocalDateTime& now) {
  // Whole days, truncated towards zero: a file from the future is never old.
  std::int64_t days = (tilehaven::SecondsSinceYearOne(now) - tilehaven::SecondsSinceYearOne(fileTime)) / kSecondsPerDay;
  return days > 1;
}

void ExamineOldLog(const fs::path& file, const LocalDateTime& now) {
  std::string stem = file.stem().string();
  if (!stem.starts_with(kPrefix)) return;
  std::optional<LocalDateTime> fileTime = DateInName(stem);
  // Not a name this log gives its files: not ours to judge.
  if (!fileTime || !OldEnoughToDelete(*fileTime, now)) return;
  try {
    tilehaven::files::DeleteFileIfExists(file);
  } catch (const tilehaven::files::FileError& error) {
    tilehaven::ConsoleLog::Warning(std::string("LogUtil: old log file left in place: ") + error.what());
  }
}

// Opens this run's file on first use and runs the clean-up right after.
std::ofstream& OpenedStream(LogState& state) {
  if (state.disposed) throw std::logic_error("LogUtil: the log file is closed (Dispose was called)");
  if (state.fileStream) return *state.fileStream;
  fs::path path = PathForNow();
  tilehaven::files::EnsureDirectory(path.parent_path());
  std::ofstream stream;
  OpenForAppend(stream, path);
  state.fileStream = std::move(stream);
  state.filePath = path;
  LogUtil::CheckLog();
  return *state.fileStream;
}

}  // namespace

std::ostream& LogUtil::LogStream() { return OpenedStream(Initialised()); }

void LogUtil::CheckLog() {
  Initialised();
  const fs::path& folder = tilehaven::AppPaths::TemporaryCache();
  std::error_code error;
  if (!fs::is_directory(folder, error)) return;
  std::vector<fs::path> files;
  try {
    files = tilehaven::files::ListFiles(folder);
  } catch (const tilehaven::files::FileError& listError) {
    tilehaven::ConsoleLog::Warning(std::string("LogUtil: old log files not cleaned up: ") + listError.what());
    return;
  }
  const LocalDateTime now = Now();
  for (const fs::path& file : files) ExamineOldLog(file, now);
}

void LogUtil::LogToFile(std::string_view message, Args args) {
  LogState& state = Initialised();
  std::string formatted = args.empty() ? std::string() : tilehaven::CompositeFormat(message, args);
  std::string_view text = args.empty() ? message : std::string_view(formatted);
  if (state.disposed) {
    AppendAfterDispose(state, std::string(text) + "\n\n");
    return;
  }
  std::ofstream& stream = OpenedStream(state);
  // Two writes into the stream's buffer: a plain message is not copied into a record first.
  WriteOrThrow(stream, state.filePath, text);
  WriteOrThrow(stream, state.filePath, "\n\n");
  // Flushing every second record bounds what a crash can lose without a flush per line.
  if (++state.logCount >= 2) {
    state.logCount = 0;
    FlushOrThrow(stream, state.filePath);
  }
}

void LogUtil::Log(std::string_view message, Args args) {
  Initialised();
  std::string stamped = "[" + RecordStamp(Now()) + "]";
  stamped += message;
  LogToFile(stamped, args);
}

void LogUtil::LogError(std::string_view message, Args args) { LogToFile(message, args); }

void LogUtil::LogWarning(std::string_view message, Args args) { LogToFile(message, args); }

void LogUtil::OnException(const std::string& condition, const std::string& stackTrace, tilehaven::LogType type) {
  Initialised();
  if (type != tilehaven::LogType::Exception) return;
  LogToFile(condition + "\n" + stackTrace);
}

void LogUtil::Dispose() {
  LogState& state = Initialised();
  if (state.disposed) return;
  // The teardown completes even when the file cannot be opened or flushed; the error follows.
  std::exception_ptr failure;
  try {
    std::ofstream& stream = OpenedStream(state);
    FlushOrThrow(stream, state.filePath);
  } catch (...) {
    failure = std::current_exception();
  }
  if (state.fileStream) state.fileStream->close();
  state.disposed = true;
  tilehaven::ConsoleLog::Unsubscribe(state.subscription);
  tilehaven::ConsoleLog::Log("LogUtil Destroy");
  if (failure) std::rethrow_exception(failure);
}

fs::path LogUtil::LogFilePath() { return State().filePath; }

void LogUtil::SetLocalClock(LocalClock clock) { State().clock = std::move(clock); }

void LogUtil::ResetForTests() {
  LogState& state = State();
  if (state.initialised) tilehaven::ConsoleLog::Unsubscribe(state.subscription);
  state = LogState{};
}

}  // namespace OrvoGameLuaFramework
