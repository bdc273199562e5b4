// The file log against real files in a temporary cache directory, under an injected local clock.
#include "diagnostics/LogUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/services/app_paths.h"
#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "support/test_paths.h"

namespace OrvoGameLuaFramework {
namespace {

namespace fs = std::filesystem;
namespace files = tilehaven::files;
using tilehaven::ConsoleLog;
using tilehaven::LocalDateTime;
using tilehaven::LogType;

// LogUtil, ConsoleLog and AppPaths keep static state, so each test resets them before and after
// itself. A test sets the clock, logs, and then compares the log file's text, either as it stands
// on disk or after a flush.
class LogUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleLog::Reset();
    LogUtil::ResetForTests();
    // Sets the paths without creating the folders: the cache folder does not exist until a record
    // or Touch makes it.
    tilehaven::AppPaths::Set({folder_ / "data", folder_ / "builtin", folder_ / "cache"});
    SetNow({2026, 12, 18, 1, 0, 0});
  }
  void TearDown() override {
    // Also drops the clock, whose lambda holds a pointer to this fixture and must not outlive it.
    LogUtil::ResetForTests();
    ConsoleLog::Reset();
    tilehaven::AppPaths::Reset();
  }

  // The clock reads now_ at each call, so the time stands still until a test moves it.
  void SetNow(LocalDateTime now) {
    now_ = now;
    LogUtil::SetLocalClock([this] { return now_; });
  }
  // A new launch of the app: the log's state is gone, the clock is set again.
  void NewRun(LocalDateTime now) {
    LogUtil::ResetForTests();
    SetNow(now);
  }
  fs::path Cache() const { return folder_ / "cache"; }
  void Touch(const std::string& name) {
    // Needed because old files are planted before the log has opened its own file and created the
    // folder.
    files::EnsureDirectory(Cache());
    files::WriteText(Cache() / name, "old run\n\n");
  }
  // What is on disk now, without flushing.
  std::string OnDisk() const { return files::ReadText(LogUtil::LogFilePath()); }
  // Usable just while the log is open: after Dispose, LogStream throws, and tests read OnDisk
  // instead.
  std::string Flushed() const {
    LogUtil::LogStream().flush();
    return OnDisk();
  }

  tilehaven::test::TemporaryFolder folder_;
  LocalDateTime now_;
};

TEST_F(LogUtilTest, WritesEachRecordKindInItsForm) {
  // Of the four kinds, Log alone puts the time in front. Each record ends with an empty line.
  LogUtil::Log("游戏开始!");
  LogUtil::LogError("error text");
  LogUtil::LogWarning("warning text");
  LogUtil::LogToFile("plain text");
  EXPECT_EQ(LogUtil::LogFilePath(), Cache() / "player_log_2026-12-18-01-00-00.txt");
  EXPECT_EQ(Flushed(),
            "[2026-12-18 01:00:00]游戏开始!\n\n"
            "error text\n\n"
            "warning text\n\n"
            "plain text\n\n");
}

TEST_F(LogUtilTest, FillsPlaceholdersOnlyWhenArgumentsAreGiven) {
  // Without arguments the text is not treated as a format, so {0} stays as written.
  LogUtil::LogToFile("value {0}");
  LogUtil::LogToFile("value {0}", 5);
  // An empty argument list counts as no arguments, so even unbalanced braces pass through without
  // a FormatError.
  LogUtil::LogError("broken { braces }} stay", LogUtil::Args{});
  const std::vector<tilehaven::FormatValue> args = {"ok", 200};
  LogUtil::LogWarning("请求版本信息成功:{0} code:{1}", args);
  // Moves the time stamp of the next record but not the file: the records before and after it are
  // read back from one path.
  SetNow({2026, 12, 18, 9, 5, 3});
  LogUtil::Log("暂停时间过长:{0} 断开连接 ", 20.5);
  EXPECT_EQ(Flushed(),
            "value {0}\n\n"
            "value 5\n\n"
            "broken { braces }} stay\n\n"
            "请求版本信息成功:ok code:200\n\n"
            "[2026-12-18 09:05:03]暂停时间过长:20.5 断开连接 \n\n");
}

TEST_F(LogUtilTest, ABadFormatThrowsAndWritesNothing) {
  LogUtil::LogToFile("first");
  // A single argument has index 0, so {1} refers to nothing.
  EXPECT_THROW(LogUtil::LogToFile("missing {1}", 5), tilehaven::FormatError);
  EXPECT_THROW(LogUtil::Log("unclosed {0", 5), tilehaven::FormatError);
  // Formatting is finished before anything is written, so the failed Log call does not leave even
  // its time stamp behind.
  EXPECT_EQ(Flushed(), "first\n\n");
}

TEST_F(LogUtilTest, FlushesAfterEverySecondRecord) {
  LogUtil::LogToFile("one");
  // The first record is still in the stream's buffer. Should the process die here, it would be
  // lost.
  EXPECT_EQ(OnDisk(), "");
  LogUtil::LogToFile("two");
  EXPECT_EQ(OnDisk(), "one\n\ntwo\n\n");
  LogUtil::LogToFile("three");
  // The third record waits for the fourth, so at most one record of an open log is unflushed.
  EXPECT_EQ(OnDisk(), "one\n\ntwo\n\n");
  LogUtil::LogToFile("four");
  EXPECT_EQ(OnDisk(), "one\n\ntwo\n\nthree\n\nfour\n\n");
}

TEST_F(LogUtilTest, CapturesOnlyHostExceptionsEvenWithConsoleOutputOff) {
  LogUtil::LogToFile("first");  // the first use subscribes
  // Switches off console printing; subscribers still receive each message, and the capture depends
  // on that.
  ConsoleLog::SetOutputEnabled(false);
  // The braces in an exception's text are kept literally, since captured text is not formatted.
  ConsoleLog::Exception("NullReferenceException: {0} not set", "at Game.Start ()");
  ConsoleLog::Error("an error");
  ConsoleLog::Warning("a warning");
  ConsoleLog::Log("a log line");
  ConsoleLog::Write(LogType::Assert, "an assert");
  // The handler checks the type itself, so a direct call with Error is dropped while the Exception
  // below is recorded, with its trace on a second line.
  LogUtil::OnException("direct", "trace", LogType::Error);
  LogUtil::OnException("direct exception", "trace", LogType::Exception);
  EXPECT_EQ(Flushed(),
            "first\n\n"
            "NullReferenceException: {0} not set\nat Game.Start ()\n\n"
            "direct exception\ntrace\n\n");
}

TEST_F(LogUtilTest, TwoLaunchesWithinOneSecondShareTheFile) {
  LogUtil::LogToFile("run one");
  LogUtil::Dispose();
  // The same second gives the same file name, so the second run has to append rather than
  // truncate.
  NewRun(now_);
  LogUtil::LogToFile("run two");
  EXPECT_EQ(Flushed(), "run one\n\nrun two\n\n");
  EXPECT_EQ(files::ListFiles(Cache()).size(), 1u);
}

TEST_F(LogUtilTest, DisposeFlushesClosesAndStopsCapturing) {
  std::vector<std::string> console;
  ConsoleLog::Subscribe([&](const std::string& text, const std::string&, LogType) { console.push_back(text); });
  ConsoleLog::SetOutputEnabled(false);
  LogUtil::LogToFile("only record");
  LogUtil::Dispose();
  // One record is half of a flush pair, so it is on disk here because Dispose flushed it.
  EXPECT_EQ(OnDisk(), "only record\n\n");
  // The farewell message goes to the console and not into the log file.
  EXPECT_EQ(console, std::vector<std::string>{"LogUtil Destroy"});

  // The console subscriber still hears this one, but the log no longer does.
  ConsoleLog::Exception("after dispose", "trace");
  EXPECT_EQ(OnDisk(), "only record\n\n");
  EXPECT_THROW(LogUtil::LogStream(), std::logic_error);

  // A late record reopens this run's file rather than being lost.
  LogUtil::LogError("late record");
  // Read without a flush, so the late record reached the disk by itself.
  EXPECT_EQ(OnDisk(), "only record\n\nlate record\n\n");

  LogUtil::Dispose();
  // The two messages are "LogUtil Destroy" from the first Dispose and the exception sent after it.
  // The late LogError did not reach the console, and this Dispose adds no third message.
  EXPECT_EQ(console.size(), 2u) << "a second Dispose does nothing";
}

TEST_F(LogUtilTest, DisposeWithoutRecordsStillLeavesTheRunsFile) {
  // Dispose opens the run's file if no record has done so, and leaves it empty.
  LogUtil::Dispose();
  EXPECT_EQ(OnDisk(), "");
  EXPECT_TRUE(fs::exists(Cache() / "player_log_2026-12-18-01-00-00.txt"));
}

TEST_F(LogUtilTest, OpenFailureReachesTheCaller) {
  // A plain file at the folder's path makes it impossible to create the folder.
  files::WriteText(Cache(), "a file where the cache folder should be");
  try {
    LogUtil::LogToFile("record");
    FAIL() << "no error";
  } catch (const files::FileError& error) {
    // The error names the cache folder, where opening failed, and not the log file inside it.
    EXPECT_EQ(error.path(), Cache());
  }
}

TEST_F(LogUtilTest, FileNameFollowsTheSystemClockByDefault) {
  // Removes the fixture's fixed clock, so the system clock names the file. Its value is unknown,
  // hence the check of the name's shape alone.
  LogUtil::ResetForTests();
  LogUtil::LogToFile("record");
  EXPECT_TRUE(std::regex_match(LogUtil::LogFilePath().filename().string(), std::regex(R"(player_log_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.txt)")))
      << LogUtil::LogFilePath();
}

// ---- clean-up of earlier runs ----

TEST_F(LogUtilTest, CleanUpDeletesFilesTwoWholeDaysOld) {
  // One second short of 48 hours after the old file's time, so just one whole day counts and the
  // file stays.
  NewRun({2026, 12, 18, 0, 59, 59});
  Touch("player_log_2026-12-16-01-00-00.txt");
  LogUtil::LogToFile("one whole day and 23:59:59 later");
  EXPECT_TRUE(fs::exists(Cache() / "player_log_2026-12-16-01-00-00.txt"));

  // Exactly 48 hours, which is enough. A new run is needed because the clean-up happens when a run
  // opens its file.
  NewRun({2026, 12, 18, 1, 0, 0});
  LogUtil::LogToFile("two whole days later");
  EXPECT_FALSE(fs::exists(Cache() / "player_log_2026-12-16-01-00-00.txt"));
}

// One planted file name and whether the clean-up should remove it.
struct OldFileCase {
  const char* name;
  bool deleted;
};

TEST_F(LogUtilTest, CleanUpJudgesEachFileByItsName) {
  // Now is 2026-12-18 01:00:00.
  const std::vector<OldFileCase> cases = {
      {"player_log_2026-12-16-01-00-00.txt", true},
      {"player_log_2026-12-16-01-00-01.txt", false},  // 1 day 23:59:59
      {"player_log_2025-01-01-00-00-00.txt", true},
      {"player_log_2026-02-28-23-59-59.log", true},    // the extension is not checked
      {"player_log_2026-01-01-00-00-00", true},        // nor needed
      {"player_log_2026-01-01-00-00-00-7.txt", true},  // pieces after the sixth are ignored
      {"player_log_player_log_2026-01-01-00-00-00.txt", true},
      {"player_log_2030-01-01-00-00-00.txt", false},  // the future
      {"player_log_2026-12-16.txt", false},           // fewer than six pieces
      {"player_log_2026-12-16-01-00.txt", false},
      {"player_log_abc.txt", false},
      {"player_log_.txt", false},
      {"player_log_2026-02-30-00-00-00.txt", false},  // no such day
      {"player_log_2026-12-16-24-00-00.txt", false},  // no such hour
      {"player_log_2026-12-16-01-00-00 (1).txt", false},
      {"player_log_2026-12--16-01-00-00.txt", false},
      {"other_2020-01-01-00-00-00.txt", false},
      {"xplayer_log_2020-01-01-00-00-00.txt", false},
  };
  // Everything is planted before the first record, since that record triggers the clean-up.
  for (const OldFileCase& c : cases) Touch(c.name);
  fs::create_directory(Cache() / "player_log_2020-01-01-00-00-00");  // folders are not listed

  LogUtil::LogToFile("this run");
  for (const OldFileCase& c : cases) EXPECT_EQ(!fs::exists(Cache() / c.name), c.deleted) << c.name;
  EXPECT_TRUE(fs::is_directory(Cache() / "player_log_2020-01-01-00-00-00"));
  // The run's own file matches the pattern too but is younger than two days.
  EXPECT_TRUE(fs::exists(LogUtil::LogFilePath()));
}

TEST_F(LogUtilTest, CleanUpRunsOnlyWhenTheRunOpensItsFile) {
  LogUtil::LogToFile("opens the file");
  // Planted after the file was opened, so this run does not look at it however old its name is.
  Touch("player_log_2020-01-01-00-00-00.txt");
  // Crossing midnight starts neither a new file nor another clean-up.
  SetNow({2026, 12, 19, 0, 0, 0});
  LogUtil::LogToFile("second");
  LogUtil::Log("third");
  EXPECT_TRUE(fs::exists(Cache() / "player_log_2020-01-01-00-00-00.txt"));

  NewRun({2026, 12, 19, 0, 0, 0});
  LogUtil::LogToFile("the next run");
  EXPECT_FALSE(fs::exists(Cache() / "player_log_2020-01-01-00-00-00.txt"));
}

}  // namespace
}  // namespace OrvoGameLuaFramework
