// The single-file copy of built-in files and the zip tools over project archives.
#include <gtest/gtest.h>

#include "pipeline_fixture.h"
#include "platform/zip/zip_reader.h"
#include "raw_zip.h"
#include "resources/FileTools.h"
#include "resources/ZipTools.h"
#include "resources/requests/CopyFileRequest.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::CopyFileRequest;
using OrvoABManager::FileTools;
using OrvoABManager::ZipTools;

// Checks the single-file copy and the zip tools directly on files, without a server. Copies are
// requests that finish only when Run turns frames, while the zip tools do their work within the
// call and report through a bool, the log or an exception. The tests write their input below the
// fixture's folders and compare the resulting bytes.
class CopyAndZipTest : public PipelineTest {};

TEST_F(CopyAndZipTest, ACopyReplacesItsDestinationOrCreatesItsFolder) {
  files::WriteText(builtin() / "a.bin", Filler(5000, 1));
  fs::create_directories(data());
  files::WriteText(data() / "existing.bin", "older and longer content than nothing");
  // The first destination holds a short old file; the second lies below two folders that do not
  // exist yet.
  for (fs::path destination : {data() / "existing.bin", data() / "new" / "deeper" / "a.bin"}) {
    SCOPED_TRACE(destination.string());
    auto copy = FileTools::Copy((builtin() / "a.bin").string(), destination.string());
    EXPECT_FALSE(copy->isDone()) << "a copy waits for the end of the frame";
    ASSERT_TRUE(Run(copy));
    EXPECT_EQ(copy->error(), "");
    EXPECT_EQ(ReadFileBytes(destination).value(), Filler(5000, 1));
    EXPECT_FALSE(fs::exists(destination.string() + ".tempFile"));
  }
}

TEST_F(CopyAndZipTest, AFailedCopyReportsTheReadErrorAndLeavesTheDestination) {
  fs::create_directories(data());
  files::WriteText(data() / "kept.bin", "kept");
  std::string source = (builtin() / "missing.bin").string();
  auto copy = FileTools::Copy(source, (data() / "kept.bin").string());
  // The second call is made before any frame runs, while the first copy is still pending, and must
  // return the same request object.
  EXPECT_EQ(FileTools::Copy(source, (data() / "kept.bin").string()), copy) << "one copy per source and destination";
  ASSERT_TRUE(Run(copy));
  // The source cannot be read, so the old destination must survive and no temporary file may stay
  // beside it.
  EXPECT_EQ(copy->error(), "Cannot read file " + source + ": No such file or directory");
  EXPECT_EQ(ReadFileBytes(data() / "kept.bin").value(), "kept");
  EXPECT_FALSE(fs::exists(data() / "kept.bin.tempFile"));
}

TEST_F(CopyAndZipTest, CreateZipFilePacksTheFilesOfAFolderFlatAndUnZipFileRestoresThem) {
  fs::path folder = work() / "files";
  fs::create_directories(folder / "sub");
  files::WriteText(folder / "a.txt", Filler(70000, 1));
  // The length is explicit: three mark bytes and 30 characters make 33. Reading or writing this as
  // text could drop the mark, which the byte comparison at the end would show.
  files::WriteText(folder / "b.bin", std::string("\xEF\xBB\xBF starts like a byte-order mark", 33));
  files::WriteText(folder / "sub" / "ignored.txt", "folders are not packed");
  fs::path archive = work() / "out.zip";
  // The old file is not a zip, so opening the result and finding two entries shows that it was
  // replaced.
  files::WriteText(archive, "an old archive");
  ASSERT_TRUE(ZipTools::CreateZipFile(folder.string(), archive.string()));
  Result<ZipReader> reader = ZipReader::Open(archive);
  ASSERT_TRUE(reader.ok()) << reader.error();
  // Stops the test on a wrong count, because the lines below read entries 0 and 1 by index.
  ASSERT_EQ(reader.value().entryCount(), 2u);
  EXPECT_EQ(reader.value().entryName(0), "a.txt");
  EXPECT_EQ(reader.value().entryName(1), "b.bin");

  fs::path target = work() / "unpacked";
  ASSERT_TRUE(ZipTools::UnZipFile(archive.string(), target.string()));
  EXPECT_EQ(ReadFileBytes(target / "a.txt").value(), Filler(70000, 1));
  EXPECT_EQ(ReadFileBytes(target / "b.bin").value(), ReadFileBytes(folder / "b.bin").value());
}

TEST_F(CopyAndZipTest, TheZipToolsReportMissingInput) {
  // Each failure is checked right after its call, since only the last logged message is looked at.
  EXPECT_FALSE(ZipTools::UnZipFile((work() / "none.zip").string(), (work() / "t").string()));
  EXPECT_EQ(logged.back().condition, "Cannot find file '" + (work() / "none.zip").string() + "'");
  EXPECT_FALSE(ZipTools::CreateZipFile((work() / "none").string(), (work() / "a.zip").string()));
  EXPECT_EQ(logged.back().condition, "Cannot find directory '" + (work() / "none").string() + "'");
  // A folder that exists but holds no files fails as well, with a message of its own.
  fs::create_directories(work() / "empty");
  EXPECT_FALSE(ZipTools::CreateZipFile((work() / "empty").string(), (work() / "a.zip").string()));
  EXPECT_EQ(logged.back().condition, "file path is empty!");
}

TEST_F(CopyAndZipTest, UnZipFileSkipsEntriesOutsideTheTargetAndThrowsOnDamage) {
  fs::path archive = work() / "hostile.zip";
  WriteRawZip(archive, {{"../x", "up"}, {"/abs", "absolute"}, {"dir/", ""}, {"ok.txt", "fine"}});
  // The target lies two levels deep, so "../x" would land in work()/a, where the test can look for
  // it.
  fs::path target = work() / "a" / "b";
  ASSERT_TRUE(ZipTools::UnZipFile(archive.string(), target.string()));
  EXPECT_EQ(ReadFileBytes(target / "ok.txt").value(), "fine");
  EXPECT_FALSE(fs::exists(work() / "a" / "x"));
  EXPECT_FALSE(fs::exists("/abs"));

  std::string bytes = ReadFileBytes(archive).value();
  // A zip keeps its central directory at the end, so half of the bytes leave an archive that
  // cannot be opened. This throws, unlike a missing archive, which returns false.
  files::WriteText(archive, bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(ZipTools::UnZipFile(archive.string(), target.string()), std::exception);
}

}  // namespace
}  // namespace tilehaven::test
