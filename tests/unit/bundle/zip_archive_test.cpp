// The zip helpers: deterministic writing and extraction that writes nothing outside its target.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/services/file_system.h"
#include "platform/zip/zip_error.h"
#include "platform/zip/zip_extractor.h"
#include "platform/zip/zip_reader.h"
#include "platform/zip/zip_writer.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;

// Writes an archive with arbitrary entry names, as a hostile server could.
void WriteRawArchive(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, 0), 0) << name;
  }
  ASSERT_EQ(zip_close(archive), 0);
}

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    if (old != nullptr) old_ = old;
    hadOld_ = old != nullptr;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

TEST(ZipWriter, SameEntriesGiveIdenticalBytesInAnyTimeZone) {
  test::TemporaryFolder folder;
  std::string text(5000, 'a');
  std::string data = "\x01\x02\x03";
  std::vector<ZipWriteEntry> entries{{"one.txt", text, ZipMethod::Deflate}, {"sub/two.bin", data, ZipMethod::Store}};
  {
    ScopedTimeZone zone("UTC0");
    WriteZipArchive(folder / "a.zip", entries);
  }
  {
    ScopedTimeZone zone("CST-8");  // POSIX form: needs no time-zone database
    WriteZipArchive(folder / "b.zip", entries);
  }
  EXPECT_EQ(ReadFileBytes(folder / "a.zip").value(), ReadFileBytes(folder / "b.zip").value());

  Result<ZipReader> reader = ZipReader::Open(folder / "a.zip");
  ASSERT_TRUE(reader.ok()) << reader.error();
  ASSERT_EQ(reader.value().entryCount(), 2u);
  EXPECT_EQ(reader.value().entryName(0), "one.txt");
  EXPECT_EQ(reader.value().Read(0).value(), text);
  EXPECT_EQ(reader.value().Read(*reader.value().Find("sub/two.bin")).value(), data);
  EXPECT_FALSE(reader.value().Find("two.bin").has_value());
}

TEST(ZipWriter, RefusesUnsafeRepeatedOrNoEntries) {
  test::TemporaryFolder folder;
  std::string bytes = "x";
  auto write = [&](std::vector<ZipWriteEntry> entries) { WriteZipArchive(folder / "z.zip", entries); };
  EXPECT_THROW(write({{"../x", bytes}}), std::invalid_argument);
  EXPECT_THROW(write({{"/abs", bytes}}), std::invalid_argument);
  EXPECT_THROW(write({{"a", bytes}, {"a", bytes}}), std::invalid_argument);
  EXPECT_THROW(write({}), std::invalid_argument);
  EXPECT_FALSE(fs::exists(folder / "z.zip"));
  EXPECT_THROW(WriteZipArchive(folder / "no" / "such" / "dir.zip", std::vector<ZipWriteEntry>{{"a", bytes}}), ZipError);
}

TEST(ZipExtractor, WritesSafeEntriesAndNothingOutsideTheTarget) {
  test::TemporaryFolder folder;
  fs::path archive = folder / "p.zip";
  WriteRawArchive(archive, {{"a.ab", "A"},
                            {"../x", "escape"},
                            {"/tmp/abs-x", "abs"},
                            {"dir/", ""},
                            {"dir/b.ab", "B"},
                            {"sub/../../y", "escape"},
                            {"c\\..\\z", "win"},
                            {"C:evil", "drive"}});
  fs::path target = folder / "out" / "P" / "Android";
  fs::create_directories(target);
  {
    // An existing file is replaced.
    std::ofstream(target / "a.ab") << "old and longer";
  }
  ZipExtraction result = ExtractZipArchive(archive, target);
  EXPECT_EQ(result.written, (std::vector<std::string>{"a.ab", "dir/b.ab"}));
  EXPECT_EQ(result.rejected, (std::vector<std::string>{"../x", "/tmp/abs-x", "sub/../../y", "c\\..\\z", "C:evil"}));
  EXPECT_EQ(ReadFileBytes(target / "a.ab").value(), "A");
  EXPECT_EQ(ReadFileBytes(target / "dir" / "b.ab").value(), "B");
  EXPECT_FALSE(fs::exists(folder / "out" / "P" / "x"));
  EXPECT_FALSE(fs::exists(folder / "y"));
  EXPECT_FALSE(fs::exists("/tmp/abs-x"));
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder / "out")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

TEST(ZipExtractor, MissingOrBrokenArchiveThrows) {
  test::TemporaryFolder folder;
  EXPECT_THROW(ExtractZipArchive(folder / "missing.zip", folder / "t"), ZipError);
  std::ofstream(folder / "broken.zip") << "PK but not really";
  EXPECT_THROW(ExtractZipArchive(folder / "broken.zip", folder / "t"), ZipError);
}

}  // namespace
}  // namespace tilehaven
