// The zip helpers: deterministic writing and extraction that writes nothing outside its target.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include "platform/services/disk_queue.h"
#include "platform/services/file_system.h"
#include "platform/zip/zip_entry_copy.h"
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
  // Truncation makes the archive start empty even if a file already stands at this path.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    // The final 0 leaves ownership of the buffer with the caller: libzip keeps the pointer and
    // reads it later. The strings in entries therefore have to stay alive until zip_close returns.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    // The name goes in without any path check, which is how "../x" gets into an archive. On
    // success the archive owns the source. With flags 0, a repeated name makes this call fail
    // instead of replacing the earlier entry.
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, 0), 0) << name;
  }
  // libzip writes the file here; until this call the entries are just queued in memory.
  ASSERT_EQ(zip_close(archive), 0);
}

// Sets TZ for a scope and restores it afterwards. The variable belongs to the whole process, so no
// other thread may read the local time zone meanwhile.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    if (old != nullptr) old_ = old;
    // Tells an unset TZ from one set to an empty string, which old_ alone cannot do.
    hadOld_ = old != nullptr;
    setenv("TZ", zone, 1);
    // Makes the C library take up the new value; without it conversions could keep using the
    // previous zone.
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
    // The POSIX sign is reversed, so CST-8 lies eight hours east of UTC. Zip entries carry local
    // times, so a writer that converted a fixed instant through the current zone would give
    // different bytes here.
    ScopedTimeZone zone("CST-8");  // POSIX form: needs no time-zone database
    WriteZipArchive(folder / "b.zip", entries);
  }
  // Compares whole files, so headers and timestamps have to match as well as the contents.
  EXPECT_EQ(ReadFileBytes(folder / "a.zip").value(), ReadFileBytes(folder / "b.zip").value());

  Result<ZipReader> reader = ZipReader::Open(folder / "a.zip");
  ASSERT_TRUE(reader.ok()) << reader.error();
  ASSERT_EQ(reader.value().entryCount(), 2u);
  EXPECT_EQ(reader.value().entryName(0), "one.txt");
  EXPECT_EQ(reader.value().Read(0).value(), text);
  EXPECT_EQ(reader.value().Read(*reader.value().Find("sub/two.bin")).value(), data);
  // Find matches the full entry name, so the last path component alone finds nothing.
  EXPECT_FALSE(reader.value().Find("two.bin").has_value());
}

TEST(ZipWriter, RefusesUnsafeRepeatedOrNoEntries) {
  test::TemporaryFolder folder;
  std::string bytes = "x";
  // Taking the vector by value lets each case below pass a plain braced list.
  auto write = [&](std::vector<ZipWriteEntry> entries) { WriteZipArchive(folder / "z.zip", entries); };
  EXPECT_THROW(write({{"../x", bytes}}), std::invalid_argument);
  EXPECT_THROW(write({{"/abs", bytes}}), std::invalid_argument);
  EXPECT_THROW(write({{"a", bytes}, {"a", bytes}}), std::invalid_argument);
  EXPECT_THROW(write({}), std::invalid_argument);
  // Shared by the four refusals above: the entries are checked before the output file is created,
  // so a refusal leaves nothing behind.
  EXPECT_FALSE(fs::exists(folder / "z.zip"));
  // The entry is valid here and the folder is missing, which gives ZipError rather than
  // invalid_argument. The writer does not create parent folders.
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
  // The target lies three levels down, so an entry that climbs out still lands inside the
  // temporary folder: "../x" would become out/P/x.
  fs::path target = folder / "out" / "P" / "Android";
  fs::create_directories(target);
  {
    // An existing file is replaced.
    std::ofstream(target / "a.ab") << "old and longer";
  }
  ZipExtraction result = ExtractZipArchive(archive, target);
  // Both lists keep archive order. The folder entry "dir/" appears in neither, since it is not a
  // file and is not refused.
  EXPECT_EQ(result.written, (std::vector<std::string>{"a.ab", "dir/b.ab"}));
  // Backslashes and a drive prefix are refused too, although a POSIX file system would take them
  // as ordinary characters of a name.
  EXPECT_EQ(result.rejected, (std::vector<std::string>{"../x", "/tmp/abs-x", "sub/../../y", "c\\..\\z", "C:evil"}));
  // The old content was longer than one byte, so equality also shows that no tail of it remains.
  EXPECT_EQ(ReadFileBytes(target / "a.ab").value(), "A");
  EXPECT_EQ(ReadFileBytes(target / "dir" / "b.ab").value(), "B");
  EXPECT_FALSE(fs::exists(folder / "out" / "P" / "x"));
  EXPECT_FALSE(fs::exists(folder / "y"));
  EXPECT_FALSE(fs::exists("/tmp/abs-x"));
  // Counting everything under out also catches escapes the checks above do not name, such as
  // out/P/y from "sub/../../y".
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder / "out")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

TEST(ZipExtractor, MissingOrBrokenArchiveThrows) {
  test::TemporaryFolder folder;
  EXPECT_THROW(ExtractZipArchive(folder / "missing.zip", folder / "t"), ZipError);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // extractor opens it. It begins like a zip but has no central directory.
  std::ofstream(folder / "broken.zip") << "PK but not really";
  EXPECT_THROW(ExtractZipArchive(folder / "broken.zip", folder / "t"), ZipError);
}

// Rewrites the uncompressed size every header of the archive's only entry declares.
void DeclareSize(const fs::path& archive, std::uint32_t size) {
  std::string bytes = ReadFileBytes(archive).value();
  // Overwrites four bytes at an offset from the first match of a signature, which suffices for one
  // entry. A failed ASSERT leaves just this lambda, not the test.
  auto patch = [&](std::string_view signature, std::size_t offset) {
    std::size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    // Zip numbers are little-endian: 100 is stored as 64 00 00 00, and 0xF0000000 as 00 00 00 F0.
    for (int i = 0; i < 4; ++i) bytes[at + offset + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
  };
  // The uncompressed size is at byte 22 of the local header and byte 24 of the central directory
  // header. Both are changed so that they agree.
  patch(std::string_view("PK\x03\x04", 4), 22);
  patch(std::string_view("PK\x01\x02", 4), 24);
  files::WriteText(archive, bytes);
}

// The peak is a high-water mark that does not fall when memory is freed, so a difference of two
// readings shows just the growth beyond the earlier peak. Linux reports it in KiB.
long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(ZipReader, AnEntryClaimingGigabytesCostsOnlyWhatItHolds) {
  test::TemporaryFolder folder;
  fs::path archive = folder / "liar.zip";
  WriteRawArchive(archive, {{"a", std::string(2000, 'a')}});
  DeclareSize(archive, 0xF0000000u);  // 3.75 GiB
  Result<ZipReader> reader = ZipReader::Open(archive);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader.value().entrySize(0), 0xF0000000u);
  long before = PeakResidentKiB();
  Result<std::string> bytes = reader.value().Read(0);
  // The limit is 64 MiB, far above the 2000 real bytes and far below the declared 3.75 GiB, so a
  // buffer filled to the declared size would fail here.
  EXPECT_LT(PeakResidentKiB() - before, 64 * 1024) << "KiB of peak memory the read added";
  // Either outcome passes: libzip may deliver the real bytes or report the mismatch as an error.
  if (bytes) {
    EXPECT_EQ(bytes.value(), std::string(2000, 'a'));
  } else {
    std::cout << "libzip refuses the entry: " << bytes.error() << "\n";
  }
}

TEST(ZipExtractor, AnEntryHoldingMoreThanItDeclaresFailsAtTheDeclaredSize) {
  test::TemporaryFolder folder;
  fs::path archive = folder / "liar.zip";
  WriteRawArchive(archive, {{"a", std::string(1 << 20, 'a')}});
  DeclareSize(archive, 100);
  try {
    ExtractZipArchive(archive, folder / "out");
    // Not fatal, so the size check after the catch still runs.
    ADD_FAILURE() << "the entry was written in full";
  } catch (const ZipError& error) {
    EXPECT_NE(std::string(error.what()).find("holds more than 100 bytes"), std::string::npos) << error.what();
  }
  std::error_code status;
  // On an error file_size returns the largest possible value, so a missing file fails this check
  // too. The partial output stays, with at most the declared 100 bytes.
  EXPECT_LE(fs::file_size(folder / "out" / "a", status), 100u);
}

TEST(ZipEntryCopy, CopiesInStepsAndStopsOneChunkAfterItsLimit) {
  test::TemporaryFolder folder;
  fs::path archive = folder / "p.zip";
  std::string content(3u << 20, 'z');
  WriteRawArchive(archive, {{"big", content}});
  Result<ZipReader> reader = ZipReader::Open(archive);
  ASSERT_TRUE(reader);
  // Without a disk queue, and handing the file's flushes to one of either form.
  const std::optional<DiskQueue::Mode> queues[] = {std::nullopt, DiskQueue::Mode::Queued, DiskQueue::Mode::Blocking};
  for (std::optional<DiskQueue::Mode> mode : queues) {
    SCOPED_TRACE(!mode ? "no queue" : *mode == DiskQueue::Mode::Queued ? "queued" : "blocking");
    // Declared before the copy, which is given a pointer to it, so the queue is destroyed after
    // the copy.
    std::optional<DiskQueue> queue;
    if (mode) queue.emplace(*mode);
    std::size_t seen = 0;
    // The limit equals the content size, so an entry that exactly reaches its limit must succeed.
    Result<ZipEntryCopy> copy = ZipEntryCopy::Start(reader.value(), 0, folder / "big", content.size(), queue ? &*queue : nullptr,
                                                    [&](std::string_view chunk) { seen += chunk.size(); });
    ASSERT_TRUE(copy) << copy.error();
    int steps = 0;
    for (Result<bool> done(false); !done.value(); ++steps) {
      done = copy.value().Continue(ZipEntryCopy::Deadline::min());  // one chunk per step
      // Has to come before the loop condition reads value(), which needs a successful result.
      ASSERT_TRUE(done) << done.error();
    }
    EXPECT_GT(steps, 3);
    EXPECT_EQ(seen, content.size());
    // Flushes may still be running after the last step, so the test waits for the queue before it
    // checks for failures and leftover bytes.
    if (queue) {
      while (!queue->done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(queue->failure(), "");
      EXPECT_EQ(queue->bytesInFlight(), 0u);
    }
    EXPECT_EQ(ReadFileBytes(folder / "big").value(), content);
  }

  Result<ZipEntryCopy> limited = ZipEntryCopy::Start(reader.value(), 0, folder / "limited", 1000);
  ASSERT_TRUE(limited);
  // With no deadline to stop it, one call runs until the copy ends or, as here, passes its limit
  // of 1000 bytes.
  Result<bool> done = limited.value().Continue(ZipEntryCopy::Deadline::max());
  ASSERT_FALSE(done);
  // Lets a caller tell an exceeded limit from other copy failures.
  EXPECT_TRUE(limited.value().oversized());
  EXPECT_LE(fs::file_size(folder / "limited"), 1000u);
}

}  // namespace
}  // namespace tilehaven
