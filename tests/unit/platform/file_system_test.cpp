// Whole-file helpers: round trips, atomic replacement, listing, and what their errors say.
#include "platform/services/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace tilehaven::files {
namespace {

namespace fs = std::filesystem;
using test::TemporaryFolder;

// Keeps the order of the paths, so comparing the result also checks how ListFiles sorted them.
std::vector<std::string> Names(const std::vector<fs::path>& paths) {
  std::vector<std::string> names;
  for (const auto& path : paths) names.push_back(path.filename().string());
  return names;
}

TEST(FileSystemTest, TextAndBytesRoundTrip) {
  TemporaryFolder folder;
  // These bytes would expose text handling: a zero at the start and end, a line feed, a carriage
  // return, and values that are not valid UTF-8.
  const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x0A, 0x0D, 0x80, 0x00};
  WriteBytes(folder / "a.bin", bytes);
  EXPECT_EQ(ReadBytes(folder / "a.bin"), bytes);
  EXPECT_EQ(FileLength(folder / "a.bin"), bytes.size());

  WriteText(folder / "a.txt", "第一行\n second");
  EXPECT_EQ(ReadText(folder / "a.txt"), "第一行\n second");
  WriteText(folder / "a.txt", "short");  // truncates
  EXPECT_EQ(ReadText(folder / "a.txt"), "short");

  // An empty file reads as an empty result and is not taken for a failed read.
  WriteText(folder / "empty", "");
  EXPECT_EQ(ReadText(folder / "empty"), "");
  EXPECT_EQ(FileLength(folder / "empty"), 0u);
}

TEST(FileSystemTest, ReadTextDropsOnlyALeadingByteOrderMark) {
  TemporaryFolder folder;
  WriteText(folder / "bom.json", "\xEF\xBB\xBF{\"a\":\"\xEF\xBB\xBF\"}");
  EXPECT_EQ(ReadText(folder / "bom.json"), "{\"a\":\"\xEF\xBB\xBF\"}");
  // ReadBytes keeps the mark that ReadText drops: 3 bytes of mark, 6 up to the opening quote of
  // the value, 3 for the inner mark and 2 to close make 14.
  EXPECT_EQ(ReadBytes(folder / "bom.json").size(), 14u);
}

TEST(FileSystemTest, WriteAtomicallyReplacesAndLeavesNoTemporaryFile) {
  TemporaryFolder folder;
  const fs::path target = folder / "store.json";
  // Fixes the mask so the mode can be predicted: 0666 without the bits of 027 is 0640. The mask
  // belongs to the whole process, so it is put back right after the write.
  mode_t previousMask = ::umask(027);
  WriteAtomically(target, std::string_view("old"));
  ::umask(previousMask);
  // A temporary file made in the usual way, by mkstemp, has mode 0600, and renaming keeps it.
  // Seeing 0640 here shows that the mode was set to that of an ordinary new file.
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << "a new file is created as any other";
  ::chmod(target.c_str(), 0604);
  // 0604 is neither the 0640 from above nor the 0600 of a private temporary file, so it can only
  // survive by being carried over from the old file.
  WriteAtomically(target, std::string_view("new content"));
  EXPECT_EQ(ReadText(target), "new content");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0604)) << "the replacement keeps the old permissions";
  // The temporary file is made beside the target, so a leftover would appear in this listing.
  EXPECT_EQ(Names(ListFiles(folder.path())), std::vector<std::string>{"store.json"});

  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  WriteAtomically(target, bytes);
  EXPECT_EQ(ReadBytes(target), bytes);
}

TEST(FileSystemTest, FailedAtomicWriteKeepsTheTargetAndCleansUp) {
  TemporaryFolder folder;
  const fs::path target = folder / "occupied";
  // A file cannot be renamed over a folder, so the write gets as far as the replacement and fails
  // there. That is the point at which a temporary file exists and has to be cleaned up.
  fs::create_directory(target);
  WriteText(target / "inside", "kept");
  try {
    WriteAtomically(target, std::string_view("new"));
    FAIL() << "replacing a folder with a file must fail";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), target);
    EXPECT_NE(std::string(error.what()).find("cannot replace file \"" + target.string() + "\": "), std::string::npos) << error.what();
  }
  EXPECT_EQ(ReadText(target / "inside"), "kept");
  // ListFiles leaves out folders, so "occupied" itself does not appear and an empty list means
  // nothing was left beside it.
  EXPECT_EQ(Names(ListFiles(folder.path())), std::vector<std::string>{}) << "no temporary file is left behind";
}

// Links are judged by what they lead to: the one to a file is listed, the one to a folder is not.
// "b.txt" is written before "a.txt", so the order expected is not simply that of creation.
TEST(FileSystemTest, ListFilesGivesFilesDirectlyInTheFolderSorted) {
  TemporaryFolder folder;
  WriteText(folder / "b.txt", "");
  WriteText(folder / "a.txt", "");
  fs::create_directory(folder / "sub");
  WriteText(folder / "sub" / "nested.txt", "");
  fs::create_symlink(folder / "a.txt", folder / "link-to-a");
  fs::create_directory_symlink(folder / "sub", folder / "link-to-sub");
  EXPECT_EQ(Names(ListFiles(folder.path())), (std::vector<std::string>{"a.txt", "b.txt", "link-to-a"}));
}

TEST(FileSystemTest, EnsureDirectoryCreatesParentsAndAcceptsAnExistingFolder) {
  TemporaryFolder folder;
  EnsureDirectory(folder / "x" / "y" / "z");
  EXPECT_TRUE(fs::is_directory(folder / "x" / "y" / "z"));
  // The folder exists and has something in it; asking for it again is no error.
  EXPECT_NO_THROW(EnsureDirectory(folder / "x" / "y"));
}

TEST(FileSystemTest, DeleteFileIfExists) {
  TemporaryFolder folder;
  WriteText(folder / "gone", "x");
  EXPECT_TRUE(DeleteFileIfExists(folder / "gone"));
  EXPECT_FALSE(fs::exists(folder / "gone"));
  EXPECT_FALSE(DeleteFileIfExists(folder / "gone"));
  // Here the parent folder is missing as well, which also counts as "nothing to delete" and gives
  // false instead of an error.
  EXPECT_FALSE(DeleteFileIfExists(folder / "missing" / "deeper"));
}

// One failing call: `action` runs in a prepared folder, and the FileError it throws must carry
// this path, text and code.
struct ErrorCase {
  const char* name;
  std::function<void(const TemporaryFolder&)> action;
  std::string pathInFolder;  // the path the error must carry
  std::string expectedText;  // beginning of the message, after the folder
  std::errc code;
};

TEST(FileSystemTest, CreateNewFileSetsItsModeAtCreationAndNeverReplaces) {
  TemporaryFolder folder;
  mode_t previousMask = ::umask(0);  // so the mode seen is the one asked for, not the umask's
  CreateNewFile(folder / "secret", "key", fs::perms::owner_read | fs::perms::owner_write);
  ::umask(previousMask);
  struct stat info {};
  ASSERT_EQ(::stat((folder / "secret").c_str(), &info), 0);
  // st_mode also holds the file type; the mask 07777 leaves the permission bits and the set-id and
  // sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadText(folder / "secret"), "key");

  // The link leads to a name that does not exist. Creating through it would make "elsewhere"
  // without replacing any file, so the test demands that the link itself counts as an existing
  // name.
  fs::create_symlink(folder / "elsewhere", folder / "link");
  for (const char* name : {"secret", "link"}) {
    try {
      CreateNewFile(folder / name, "other", fs::perms::owner_read | fs::perms::owner_write);
      // ADD_FAILURE lets the loop go on, so both names are tried even if the first is replaced.
      ADD_FAILURE() << "replaced " << name;
    } catch (const FileError& error) {
      EXPECT_EQ(error.code(), std::errc::file_exists) << name;
      EXPECT_NE(std::string(error.what()).find("cannot create file"), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(ReadText(folder / "secret"), "key");
  EXPECT_FALSE(fs::exists(folder / "elsewhere"));
}

TEST(FileSystemTest, ErrorsNameTheStepThePathAndTheSystemMessage) {
  // The text shows which step failed. A folder can be opened for reading on Linux and fails at the
  // read, hence "cannot read file" there, while a missing file already fails at the open.
  const std::vector<ErrorCase> cases = {
      {"read missing", [](const auto& f) { ReadText(f / "missing.txt"); }, "missing.txt", "cannot open file for reading",
       std::errc::no_such_file_or_directory},
      {"read bytes of a folder", [](const auto& f) { ReadBytes(f / "folder"); }, "folder", "cannot read file", std::errc::is_a_directory},
      {"write into a missing folder", [](const auto& f) { WriteText(f / "nowhere" / "a.txt", "x"); }, "nowhere/a.txt",
       "cannot open file for writing", std::errc::no_such_file_or_directory},
      {"atomic write into a missing folder", [](const auto& f) { WriteAtomically(f / "nowhere" / "a.txt", std::string_view("x")); },
       "nowhere/a.txt", "cannot create a temporary file beside", std::errc::no_such_file_or_directory},
      {"folder over a file", [](const auto& f) { EnsureDirectory(f / "file.txt" / "sub"); }, "file.txt/sub", "cannot create folder",
       std::errc::not_a_directory},
      {"folder where a file is", [](const auto& f) { EnsureDirectory(f / "file.txt"); }, "file.txt", "cannot create folder",
       std::errc::not_a_directory},
      {"length of missing", [](const auto& f) { FileLength(f / "missing.bin"); }, "missing.bin", "cannot get the length of file",
       std::errc::no_such_file_or_directory},
      {"delete a folder", [](const auto& f) { DeleteFileIfExists(f / "folder"); }, "folder", "cannot delete file",
       std::errc::is_a_directory},
      {"list missing", [](const auto& f) { ListFiles(f / "missing"); }, "missing", "cannot list folder",
       std::errc::no_such_file_or_directory},
      {"list a file", [](const auto& f) { ListFiles(f / "file.txt"); }, "file.txt", "cannot list folder", std::errc::not_a_directory},
  };
  for (const ErrorCase& c : cases) {
    // Each case gets a new folder holding "folder" and "file.txt", so no case can disturb the
    // next.
    TemporaryFolder folder;
    fs::create_directory(folder / "folder");
    WriteText(folder / "file.txt", "x");
    const fs::path expectedPath = folder / c.pathInFolder;
    try {
      c.action(folder);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), expectedPath) << c.name;
      EXPECT_TRUE(error.code() == c.code) << c.name << ": " << error.code().message();
      // Builds the whole message, for example: cannot open file for reading
      // "<folder>/missing.txt": No such file or directory. The comparison is exact, so added
      // wording fails it too.
      std::string expected = c.expectedText + " \"" + expectedPath.string() + "\": " + std::make_error_code(c.code).message();
      EXPECT_EQ(std::string(error.what()), expected) << c.name;
    }
  }
}

}  // namespace
}  // namespace tilehaven::files
