// Claiming a temporary download file: the record on the file, and sidecars left by earlier builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "resources/temporary_file_claim.h"
#include "support/test_paths.h"

namespace OrvoABManager {
namespace {

namespace fs = std::filesystem;

// Checks when OpenTemporaryFile() keeps the bytes of a partly downloaded file and when it empties
// it. The owner, made up of address, size and digest, is compared with a record kept on the file
// itself or with a sidecar file beside it, and only a matching or absent record lets the bytes
// stay. The tests write through the helpers below, claim the file again and read back what is
// left.
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(TemporaryFileClaimTest, ARecordOnTheFileKeepsItsBytesForTheSameDownloadOnly) {
  tilehaven::test::TemporaryFolder folder;
  const std::string tempfile = (folder / "sub" / "b.ab.tempFile").string();
  const TemporaryFileOwner owner{"http://127.0.0.1:1/1/b.ab", 100, "0123"};
  OpenTemporaryFile(tempfile, owner);
  EXPECT_TRUE(fs::exists(tempfile)) << "created empty, with its folder";
  EXPECT_FALSE(fs::exists(SidecarPath(tempfile))) << "the file system keeps the record on the file";
  // Opening for writing empties and refills the same file, so the record attached to it survives;
  // deleting and recreating the file would lose it.
  Write(tempfile, "part");  // written in place, as the download appends
  OpenTemporaryFile(tempfile, owner);
  EXPECT_EQ(Read(tempfile), "part");
  // Only the version part of the address differs; equal size and digest are not enough to keep the
  // bytes.
  OpenTemporaryFile(tempfile, {"http://127.0.0.1:1/2/b.ab", 100, "0123"});
  EXPECT_EQ(Read(tempfile), "") << "another version's bytes are dropped";
}

TEST(TemporaryFileClaimTest, ASidecarOfAnEarlierBuildStillDecides) {
  tilehaven::test::TemporaryFolder folder;
  const std::string tempfile = (folder / "b.ab.tempFile").string();
  // The digest is empty, which is why the second line of each sidecar below is blank: size, digest
  // and address take one line each.
  const TemporaryFileOwner owner{"http://127.0.0.1:1/1/b.ab", 100, ""};
  struct Case {
    const char* name;
    std::string sidecar;  // empty: none
    std::string kept;     // the temporary file's bytes after the claim
  };
  const Case cases[] = {
      {"the same download", "100\n\nhttp://127.0.0.1:1/1/b.ab\n", "part"},
      {"another download", "100\n\nhttp://127.0.0.1:1/0/b.ab\n", ""},
      {"no record at all", "", "part"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // Removing the file also removes any record attached to it, so no row inherits the claim of
    // the one before.
    fs::remove(tempfile);
    fs::remove(SidecarPath(tempfile));
    Write(tempfile, "part");
    if (!item.sidecar.empty()) Write(SidecarPath(tempfile), item.sidecar);
    OpenTemporaryFile(tempfile, owner);
    EXPECT_EQ(Read(tempfile), item.kept);
    OpenTemporaryFile(tempfile, owner);
    EXPECT_EQ(Read(tempfile), item.kept) << "claimed once, it is this download's";
    ForgetTemporaryFile(tempfile);
    EXPECT_FALSE(fs::exists(SidecarPath(tempfile)));
  }
}

}  // namespace
}  // namespace OrvoABManager
