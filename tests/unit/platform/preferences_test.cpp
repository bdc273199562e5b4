// The preferences store against a real file: reloads, types, corrupt files and killed saves.
#include "platform/services/preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/services/app_paths.h"
#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;

// Tests the preferences store through a real file in a temporary folder. Set calls change the
// store in memory, Save writes it to the file, and Reset forgets the memory so that the next
// access reads the file again, which is how the tests imitate a new run. Warnings and errors from
// the log are collected so that tests can count the reports. The last test forks a process that
// saves without pause, and kills it while the parent keeps reading.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleLog::Reset();
    ConsoleLog::SetOutputEnabled(false);
    // The callback captures the fixture, so TearDown must reset the log before the fixture goes
    // away.
    ConsoleLog::Subscribe([this](const std::string& text, const std::string&, LogType type) {
      if (type == LogType::Warning) warnings_.push_back(text);
      if (type == LogType::Error) errors_.push_back(text);
    });
    AppPaths::Set({folder_ / "data", folder_ / "builtin", folder_ / "cache"});
    // Nothing is read here: the file is loaded on first access, so a test can still write its own
    // file before that.
    Preferences::Reset();
  }
  void TearDown() override {
    Preferences::Reset();
    AppPaths::Reset();
    ConsoleLog::Reset();
  }

  fs::path File() const { return folder_ / "data" / "preferences.json"; }
  // Puts content on disk behind the store's back. The data folder may not exist yet, so it is
  // created first.
  void WriteFile(const std::string& content) {
    files::EnsureDirectory(File().parent_path());
    files::WriteText(File(), content);
  }
  // A new run: only what was saved is there.
  void Reload() { Preferences::Reset(); }

  test::TemporaryFolder folder_;
  std::vector<std::string> warnings_;
  std::vector<std::string> errors_;
};

TEST_F(PreferencesTest, SavedValuesSurviveAReload) {
  const float inf = std::numeric_limits<float>::infinity();
  Preferences::SetString("notFirstEnterGame", "true");
  // This is 2^53 + 1, which a double cannot hold; the digits survive only if the value stays a
  // string throughout.
  Preferences::SetString("current_u_id", "9007199254740993");
  Preferences::SetString("HZMJ_URL_KEY", "ws://127.0.0.1:9001/红中");
  Preferences::SetString("", "an empty key is a key");
  Preferences::SetFloat("AudioSourceVolume/music", 0.1f);
  // Below the smallest normal float, about 1.18e-38, so it survives only if subnormal values are
  // written and read exactly.
  Preferences::SetFloat("AudioSourceVolume/effect", 1e-38f);
  Preferences::SetFloat("negative zero", -0.0f);
  // JSON has no number for NaN or the infinities, so the store needs a form of its own for these
  // three.
  Preferences::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  Preferences::SetFloat("inf", inf);
  Preferences::SetFloat("-inf", -inf);
  Preferences::SetInt("min", std::numeric_limits<int>::min());
  Preferences::SetInt("max", std::numeric_limits<int>::max());
  ASSERT_TRUE(Preferences::Save());
  Preferences::SetString("unsaved", "lost");

  Reload();
  EXPECT_EQ(Preferences::FilePath(), File());
  EXPECT_EQ(Preferences::GetString("notFirstEnterGame"), "true");
  EXPECT_EQ(Preferences::GetString("current_u_id"), "9007199254740993");
  EXPECT_EQ(Preferences::GetString("HZMJ_URL_KEY"), "ws://127.0.0.1:9001/红中");
  EXPECT_EQ(Preferences::GetString(""), "an empty key is a key");
  EXPECT_EQ(Preferences::GetFloat("AudioSourceVolume/music"), 0.1f);
  EXPECT_EQ(Preferences::GetFloat("AudioSourceVolume/effect"), 1e-38f);
  // -0.0f equals 0.0f, so only the sign bit tells them apart. The default of 1.0f keeps a missing
  // key from passing.
  EXPECT_TRUE(std::signbit(Preferences::GetFloat("negative zero", 1.0f)));
  EXPECT_TRUE(std::isnan(Preferences::GetFloat("nan")));
  EXPECT_EQ(Preferences::GetFloat("inf"), inf);
  EXPECT_EQ(Preferences::GetFloat("-inf"), -inf);
  EXPECT_EQ(Preferences::GetInt("min"), std::numeric_limits<int>::min());
  EXPECT_EQ(Preferences::GetInt("max"), std::numeric_limits<int>::max());
  EXPECT_FALSE(Preferences::HasKey("unsaved"));
  EXPECT_TRUE(warnings_.empty() && errors_.empty());
}

TEST_F(PreferencesTest, MissingKeysAndOtherTypesGiveTheDefault) {
  EXPECT_EQ(Preferences::GetString("missing"), "");
  EXPECT_EQ(Preferences::GetString("missing", "fallback"), "fallback");
  EXPECT_EQ(Preferences::GetFloat("AudioSourceVolume/music", 0.5f), 0.5f);
  EXPECT_EQ(Preferences::GetInt("missing"), 0);

  Preferences::SetString("key", "7");
  // The string "7" is not parsed as a number; a getter of another type behaves as if the key were
  // missing.
  EXPECT_EQ(Preferences::GetInt("key", -1), -1);
  EXPECT_EQ(Preferences::GetFloat("key", -1.0f), -1.0f);
  Preferences::SetInt("key", 7);  // replaces value and type
  EXPECT_EQ(Preferences::GetString("key", "none"), "none");
  // Not even an int is widened to a float.
  EXPECT_EQ(Preferences::GetFloat("key", -1.0f), -1.0f);
  EXPECT_EQ(Preferences::GetInt("key"), 7);
  Preferences::SetFloat("key", 7.5f);
  EXPECT_EQ(Preferences::GetInt("key", -1), -1);
  EXPECT_EQ(Preferences::GetFloat("key"), 7.5f);
  EXPECT_TRUE(Preferences::HasKey("key"));
}

TEST_F(PreferencesTest, DeletionsAreSavedToo) {
  Preferences::SetString("a", "1");
  Preferences::SetString("b", "2");
  ASSERT_TRUE(Preferences::Save());
  Preferences::DeleteKey("a");
  // Deleting an unknown key does no harm, and the save after it still succeeds.
  Preferences::DeleteKey("never there");
  ASSERT_TRUE(Preferences::Save());
  Reload();
  EXPECT_FALSE(Preferences::HasKey("a"));
  EXPECT_EQ(Preferences::GetString("b"), "2");
  Preferences::DeleteAll();
  ASSERT_TRUE(Preferences::Save());
  Reload();
  EXPECT_FALSE(Preferences::HasKey("b"));
}

TEST_F(PreferencesTest, ReadsTheDocumentedFormat) {
  // Starts with a UTF-8 byte order mark, which the reader must skip, and gives a float as the
  // whole number 1, which it must accept. No reload is needed, as nothing has been read since
  // SetUp.
  WriteFile(
      "\xEF\xBB\xBF{ \"format\": 1, \"values\": {\n"
      "  \"notFirstEnterGame\": { \"type\": \"string\", \"value\": \"true\" },\n"
      "  \"AudioSourceVolume/music\": { \"type\": \"float\", \"value\": 1 },\n"
      "  \"launches\": { \"type\": \"int\", \"value\": -3 } } }");
  EXPECT_EQ(Preferences::GetString("notFirstEnterGame"), "true");
  EXPECT_EQ(Preferences::GetFloat("AudioSourceVolume/music"), 1.0f);
  EXPECT_EQ(Preferences::GetInt("launches"), -3);
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(PreferencesTest, ACorruptFileIsReportedOnceAndKeptUntilTheNextSave) {
  // The cases go from the outside in: text that is not complete JSON, a wrong root, a missing,
  // unknown or mistyped format, wrong values, then single entries. 2147483648 and -2147483649 each
  // lie one beyond the range of int, and must be refused rather than wrapped.
  const std::vector<std::string> corrupt = {
      "",
      "not json",
      "{\"format\":1,\"values\":{\"a\":",
      "[]",
      "{\"values\":{}}",
      "{\"format\":2,\"values\":{}}",
      "{\"format\":\"1\",\"values\":{}}",
      "{\"format\":1,\"values\":[]}",
      "{\"format\":1,\"values\":{\"a\":\"bare\"}}",
      "{\"format\":1,\"values\":{\"a\":{\"type\":\"int\"}}}",
      "{\"format\":1,\"values\":{\"a\":{\"type\":\"int\",\"value\":1.5}}}",
      "{\"format\":1,\"values\":{\"a\":{\"type\":\"int\",\"value\":2147483648}}}",
      "{\"format\":1,\"values\":{\"a\":{\"type\":\"int\",\"value\":-2147483649}}}",
      "{\"format\":1,\"values\":{\"a\":{\"type\":\"float\",\"value\":\"half\"}}}",
      "{\"format\":1,\"values\":{\"a\":{\"type\":\"string\",\"value\":5}}}",
      "{\"format\":1,\"values\":{\"a\":{\"type\":\"double\",\"value\":5}}}",
  };
  for (const std::string& content : corrupt) {
    warnings_.clear();
    WriteFile(content);
    Reload();
    // This first access loads the file and gives the warning; the calls after it must not repeat
    // it.
    EXPECT_FALSE(Preferences::HasKey("a")) << content;
    EXPECT_EQ(Preferences::GetString("a", "default"), "default");
    Preferences::SetString("b", "new");
    ASSERT_EQ(warnings_.size(), 1u) << content;
    EXPECT_NE(warnings_[0].find("corrupt preferences file"), std::string::npos) << warnings_[0];
    EXPECT_NE(warnings_[0].find(File().string()), std::string::npos) << warnings_[0];
    // SetString changed only the memory, so the corrupt file can still be recovered by hand up to
    // the save.
    EXPECT_EQ(files::ReadText(File()), content) << "left alone before the save";

    ASSERT_TRUE(Preferences::Save());
    Reload();
    EXPECT_EQ(Preferences::GetString("b"), "new");
    EXPECT_EQ(warnings_.size(), 1u) << "the saved file is sound";
  }
}

TEST_F(PreferencesTest, AnUnreadableFileIsReportedAndASaveThatCannotReplaceItFails) {
  // Also creates the data folder. A folder can be neither read as a file nor replaced by one, so
  // both loading and saving fail.
  fs::create_directories(File());  // a folder where the file should be
  EXPECT_EQ(Preferences::GetString("a", "default"), "default");
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("unreadable preferences file"), std::string::npos) << warnings_[0];
  EXPECT_NE(warnings_[0].find(File().string()), std::string::npos) << warnings_[0];

  Preferences::SetString("a", "kept in memory");
  EXPECT_FALSE(Preferences::Save());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("cannot save the preferences: cannot replace file \"" + File().string() + "\""), std::string::npos)
      << errors_[0];
  // A failed save keeps the values in memory, so the run can go on with them.
  EXPECT_EQ(Preferences::GetString("a"), "kept in memory");
  EXPECT_EQ(warnings_.size(), 1u);
}

TEST_F(PreferencesTest, InvalidUtf8IsRefused) {
  // An overlong form, which UTF-8 forbids; below, \xFF is a byte that never occurs in UTF-8.
  EXPECT_THROW(Preferences::SetString("bad\xC0\xAF", "x"), std::invalid_argument);
  EXPECT_THROW(Preferences::SetString("key", "\xED\xA0\x80"), std::invalid_argument);  // a surrogate
  EXPECT_THROW(Preferences::SetFloat("\xFF", 1.0f), std::invalid_argument);
  EXPECT_THROW(Preferences::SetInt("\xE4\xB8", 1), std::invalid_argument);  // cut short
  // A refused call must leave no entry behind, even when only the value was bad.
  EXPECT_FALSE(Preferences::HasKey("key"));
  // Valid sequences of four and three bytes pass, so the check does not simply refuse what is not
  // ASCII.
  Preferences::SetString("\xF0\x9F\x80\x84", "\xE4\xB8\xAD");
  EXPECT_TRUE(Preferences::Save());
}

TEST_F(PreferencesTest, ALeftoverTemporaryFileIsIgnored) {
  Preferences::SetString("a", "saved");
  ASSERT_TRUE(Preferences::Save());
  // Looks like what an interrupted save leaves: a name beside the real file and JSON cut off in
  // the middle. Reading it would give a warning, which the end of the test rules out.
  files::WriteText(File().string() + ".tmp.Ab12Cd", "{\"format\":1,\"val");
  Reload();
  EXPECT_EQ(Preferences::GetString("a"), "saved");
  Preferences::SetString("a", "again");
  ASSERT_TRUE(Preferences::Save());
  Reload();
  EXPECT_EQ(Preferences::GetString("a"), "again");
  EXPECT_TRUE(warnings_.empty());
}

// ---- crash safety ----

std::string Payload(int version) { return std::string(256 * 1024, static_cast<char>('a' + version % 26)); }

// Kills and reaps the child however the test leaves.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() { Kill(); }
  // A copy would kill and reap the same process a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Returns the wait status on the first call and 0 on later ones.
  int Kill() {
    int status = 0;
    // kill() with 0 or -1 would signal a whole group of processes instead of one child.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      // Makes the destructor do nothing after an explicit Kill; the system may already have given
      // the old number to another process.
      pid_ = -1;
    }
    return status;
  }

 private:
  pid_t pid_;
};

[[noreturn]] void SaveForever() {
  // The forked child inherits the store its parent has just read, so it counts on from that
  // version.
  for (int version = Preferences::GetInt("version") + 1;; ++version) {
    Preferences::SetInt("version", version);
    // The payload is one letter repeated, chosen by version % 26: version 27 gives 'b', 28 gives
    // 'c'. Neighbouring versions thus differ in every byte, and a mixed file would show.
    Preferences::SetString("payload", Payload(version));
    // _exit skips the exit handlers and the test framework's clean-up, which belong to the parent.
    // The parent then sees a normal exit instead of a signal.
    if (!Preferences::Save()) ::_exit(3);
  }
}

// Every store a reader can see is whole: the version and its payload belong together.
int ReadConsistentVersion(std::vector<std::string>& warnings) {
  // Forces a read from disk; otherwise the values in memory would be compared with themselves.
  Preferences::Reset();
  int version = Preferences::GetInt("version", -1);
  // front() is evaluated only when the check fails, and then the list is not empty.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(Preferences::GetString("payload"), Payload(version)) << "version " << version;
  return version;
}

TEST_F(PreferencesTest, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewStore) {
  Preferences::SetInt("version", 0);
  Preferences::SetString("payload", Payload(0));
  ASSERT_TRUE(Preferences::Save());

  for (int round = 0; round < 5; ++round) {
    // Must come before the fork, since the child takes its starting version from the store loaded
    // here.
    const int start = ReadConsistentVersion(warnings_);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child never returns from this call, so only the parent creates the Child guard and goes
    // on with the test.
    if (pid == 0) SaveForever();
    Child child(pid);
    // Let the child replace the file a few times while we keep reading it.
    int seen = start;
    // Eight versions past the start means that the file was replaced at least that often.
    // HasFailure ends the loop at the first inconsistent read.
    while (seen < start + 8 && !HasFailure()) {
      seen = ReadConsistentVersion(warnings_);
      ::usleep(500);
    }
    int status = child.Kill();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;
    // The child may have saved again between the last read and the kill, so the version can be
    // higher than the one seen, but not lower.
    EXPECT_GE(ReadConsistentVersion(warnings_), seen);
  }
  // Whatever the killed saves left in the folder must not stop a later save.
  Preferences::SetString("after", "the kills");
  EXPECT_TRUE(Preferences::Save());
  Reload();
  EXPECT_EQ(Preferences::GetString("after"), "the kills");
}

}  // namespace
}  // namespace tilehaven
