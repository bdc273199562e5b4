// `tilehaven ready` with its data directory on a nearly full disk: the space is checked before
// anything is fetched, and the messages say the disk is full, how much is needed, and whether a
// download or only the record of the version failed.
#include <gtest/gtest.h>

#include "ready_runner.h"
#include "resources/disk_space.h"
#include "support/size_limited_folder.h"

namespace tilehaven::test {
namespace {

class FullDiskTest : public ReadyCommandTest {
 protected:
  void SetUp() override {
    ReadyCommandTest::SetUp();
    disk_.emplace(data(), 4 * 1024 * 1024);
    if (!disk_->mounted()) GTEST_SKIP() << disk_->reason();
    BuildProject(ManyBundles("Hall", "1", 2, 30000, 0), work(), site());
  }
  void TearDown() override { disk_.reset(); }

  std::size_t BundleGets() const {
    std::size_t count = 0;
    for (const LoggedRequest& request : ReadRequestLog(requestLog())) count += request.path.find("/hall_") != std::string::npos ? 1 : 0;
    return count;
  }

  std::optional<SizeLimitedFolder> disk_;
};

TEST_F(FullDiskTest, ADownloadWithoutRoomIsRefusedBeforeAnyBundleIsFetched) {
  disk_->LeaveFree(256 * 1024);
  Serve();
  ReadyRun full = Ready(Arguments("Hall"));
  EXPECT_EQ(full.exitCode, 1) << full.out;
  EXPECT_NE(full.err.find(std::string("tilehaven ready: 准备资源失败,下载出错:") + OrvoABManager::kDiskFullText +
                          "the download of project Hall needs 1."),
            std::string::npos)
      << full.err;
  EXPECT_NE(full.err.find("MB in \"" + (data() / "Hall" / kPlatform).string() + "\" ("), std::string::npos) << full.err;
  EXPECT_NE(full.err.find(" and a margin), but only "), std::string::npos) << full.err;
  EXPECT_EQ(BundleGets(), 0u);

  fs::remove(data() / ".filler");  // the user makes room and tries again
  ReadyRun again = Ready(Arguments("Hall"));
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(Mismatch("Hall", "1"), "");
}

TEST_F(FullDiskTest, FilesInPlaceWithoutRoomForTheVersionFileSayOnlyTheRecordFailed) {
  Serve();
  ASSERT_EQ(Ready(Arguments("Hall")).exitCode, 0);
  fs::remove(LocalFolder("Hall") / "version.txt");
  disk_->LeaveFree(0);
  ReadyRun run = Ready(Arguments("Hall"));
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.err.find(std::string("cannot record version 1 of project Hall (its files are in place): ") + OrvoABManager::kDiskFullText),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("下载出错"), std::string::npos) << run.err;
  EXPECT_EQ(Mismatch("Hall", "1"), "");
}

}  // namespace
}  // namespace tilehaven::test
