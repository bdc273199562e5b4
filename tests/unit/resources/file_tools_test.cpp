// FileTools: directory copy with exclusions and progress, directory size, deletion.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/services/console_log.h"
#include "resources/FileTools.h"
#include "support/test_paths.h"

namespace OrvoABManager {
namespace {

namespace fs = std::filesystem;

// Runs FileTools on real directory trees in a temporary folder and checks the files left on disk,
// the progress calls and the log. SetUp subscribes to ConsoleLog and gathers each message with its
// type in log_, so a test can count what a call logged. Write and Read build and inspect the trees
// byte for byte.
class FileToolsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Switching output off does not silence subscribers; the checks on log_ depend on that.
    tilehaven::ConsoleLog::SetOutputEnabled(false);
    tilehaven::ConsoleLog::Subscribe(
        [this](const std::string& message, const std::string&, tilehaven::LogType type) { log_.emplace_back(type, message); });
  }
  // The subscriber captures this fixture, so it must not outlive the test.
  void TearDown() override { tilehaven::ConsoleLog::Reset(); }

  void Write(const fs::path& path, const std::string& bytes) {
    // An ofstream does not create missing folders, and without them the write would fail silently.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  tilehaven::test::TemporaryFolder folder_;
  std::vector<std::pair<tilehaven::LogType, std::string>> log_;
};

// The source holds three files. a.txt reports 1/3, a.txt.meta is skipped without a callback but
// still counts, and b.txt reports 3/3. The calls are expected in name order.
TEST_F(FileToolsTest, ExclusionsSkipFilesButCountInFractions) {
  fs::path source = folder_ / "src";
  Write(source / "a.txt", "a");
  Write(source / "a.txt.meta", "meta");
  Write(source / "b.txt", "b");
  std::vector<std::pair<std::string, float>> calls;
  bool copied = FileTools::CopyDirectory(source.string(), (folder_ / "dst").string(),
                                         [&](const std::string& name, float fraction) { calls.emplace_back(name, fraction); }, {".meta"});
  EXPECT_TRUE(copied);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, "a.txt");
  EXPECT_FLOAT_EQ(calls[0].second, 1.0f / 3.0f);
  EXPECT_EQ(calls[1].first, "b.txt");
  EXPECT_FLOAT_EQ(calls[1].second, 1.0f);
  EXPECT_TRUE(fs::exists(folder_ / "dst" / "a.txt"));
  EXPECT_TRUE(fs::exists(folder_ / "dst" / "b.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "dst" / "a.txt.meta"));
  ASSERT_EQ(log_.size(), 1u);
  // A skipped file leaves one log entry, naming its full path, its extension and the filter list.
  EXPECT_EQ(log_[0].second, "跳过文件:" + (source / "a.txt.meta").string() + " 后缀:.meta 过滤后缀:.meta");
}

TEST_F(FileToolsTest, CopiesTheTreeAndOverwrites) {
  fs::path source = folder_ / "src";
  Write(source / "top.bin", "new");
  Write(source / "deep" / "er" / "x.lua", "print(1)");
  // No file lies in this folder, so it reaches the destination only if the copy creates folders in
  // their own right.
  fs::create_directories(source / "empty");
  fs::path destination = folder_ / "dst";
  // The old text is longer than the new one: an overwrite that did not truncate would leave its
  // tail behind "new".
  Write(destination / "top.bin", "old content, longer");
  Write(destination / "keep.txt", "untouched");
  EXPECT_TRUE(FileTools::CopyDirectory(source.string(), destination.string()));
  EXPECT_EQ(Read(destination / "top.bin"), "new");
  EXPECT_EQ(Read(destination / "deep" / "er" / "x.lua"), "print(1)");
  EXPECT_TRUE(fs::is_directory(destination / "empty"));
  EXPECT_EQ(Read(destination / "keep.txt"), "untouched");
}

TEST_F(FileToolsTest, SourceTextInsideALaterComponentIsNotRewritten) {
  // Replacing the source text would turn dst/x/src/f into dst/x/dst/f.
  fs::path source = folder_ / "src";
  Write(source / "x" / "src" / "f", "1");
  fs::path destination = folder_ / "dst";
  ASSERT_TRUE(FileTools::CopyDirectory(source.string(), destination.string()));
  EXPECT_TRUE(fs::exists(destination / "x" / "src" / "f"));
}

// Callers cannot take an existing destination as proof of a copy: both levels of it are created
// although the call returns false.
TEST_F(FileToolsTest, MissingSourceCreatesDestinationAndReturnsFalse) {
  fs::path destination = folder_ / "made" / "here";
  std::string missing = (folder_ / "missing").string();
  EXPECT_FALSE(FileTools::CopyDirectory(missing, destination.string()));
  EXPECT_TRUE(fs::is_directory(destination));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].first, tilehaven::LogType::Error);
  EXPECT_EQ(log_[0].second, " 复制失败 ! 源目录" + missing + "不存在! ");
}

// This differs from std::filesystem::path::extension, which gives "." for "dot." and an empty text
// for ".meta".
TEST_F(FileToolsTest, ExtensionAsTheCopyComparesIt) {
  EXPECT_EQ(FileTools::Extension("a.txt.meta"), ".meta");
  EXPECT_EQ(FileTools::Extension("noext"), "");
  EXPECT_EQ(FileTools::Extension("dot."), "");
  EXPECT_EQ(FileTools::Extension(".meta"), ".meta");
}

TEST_F(FileToolsTest, DirectorySizeAndDeletion) {
  EXPECT_EQ(FileTools::GetDirectorySize((folder_ / "missing").string()), 0);
  FileTools::DeleteDirectory((folder_ / "missing").string());  // nothing happens

  fs::path root = folder_ / "tree";
  Write(root / "a", std::string(10, 'a'));
  Write(root / "sub" / "b", std::string(25, 'b'));
  Write(root / "sub" / "deeper" / "c", "");
  // 10 + 25 + 0 bytes over three levels; folders add nothing of their own.
  EXPECT_EQ(FileTools::GetDirectorySize(root.string()), 35);
  FileTools::DeleteDirectory(root.string());
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace OrvoABManager
