// Prefetching in list downloads: the files after the current one arrive early in their temporary
// files, yet complete in list order, resume after a failed prefetch and stop with the list.
#include <gtest/gtest.h>

#include <chrono>

#include "pipeline_fixture.h"
#include "platform/scene_object.h"
#include "platform/web/transfer_pump.h"
#include "resources/download_prefetch.h"
#include "resources/requests/DownloadFilesRequest.h"
#include "resources/requests/InitializeRequest.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::DownloadFilesRequest;
using OrvoABManager::DownloadObjectInfo;

constexpr int kFiles = 6;
constexpr std::size_t kSize = 20000;

class PrefetchTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    for (int i = 0; i < kFiles; ++i) files::WriteText(site() / Name(i), Filler(kSize, i + 10));
  }
  // The list's transfers are then the only ones.
  void Initialize() {
    if (auto init = OrvoABManager::AssetBundleManager::InitializeAsync()) {
      ASSERT_TRUE(Run(init));
    }
    ASSERT_EQ(TransferPump::Instance().activeCount(), 0u);
  }
  static std::string Name(int i) { return "f" + std::to_string(i) + ".bin"; }
  fs::path Local(int i) const { return work() / "out" / Name(i); }
  std::vector<DownloadObjectInfo> List() const {
    std::vector<DownloadObjectInfo> list;
    for (int i = 0; i < kFiles; ++i) list.emplace_back(serverUrl() + "/" + Name(i), Local(i).string(), kSize);
    return list;
  }
  int Finished() const {
    int count = 0;
    while (count < kFiles && fs::exists(Local(count))) ++count;
    return count;
  }
  // Destinations exist only as a prefix of the list: nothing completes out of order.
  bool InListOrder() const {
    int prefix = Finished();
    for (int i = prefix; i < kFiles; ++i) {
      if (fs::exists(Local(i))) return false;
    }
    return true;
  }
  // Services I/O for a while, as the loop does between frames: on loopback every transfer has
  // arrived by then (they complete at the next frame).
  static void ServiceIo(std::chrono::milliseconds span) {
    auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) TransferPump::Instance().WaitFor(std::chrono::milliseconds(5));
  }
};

TEST_F(PrefetchTest, PrefetchedFilesCompleteTogetherInListOrder) {
  ServeWithNginx();
  auto list = DownloadFilesRequest::DownloadFiles(List());
  engine->RunFrame();
  // The first file is the current one; the others are on their way into their temporary files.
  ServiceIo(std::chrono::milliseconds(1000));
  std::vector<int> finishedPerFrame;
  while (!list->isDone() && finishedPerFrame.size() < 100) {
    int before = Finished();
    engine->RunFrame();
    finishedPerFrame.push_back(Finished() - before);
    ASSERT_TRUE(InListOrder());
  }
  ASSERT_TRUE(list->isDone());
  EXPECT_EQ(list->error(), "");
  EXPECT_EQ(finishedPerFrame.front(), kFiles) << "the current file and every prefetched one after it, in one frame";
  ASSERT_EQ(list->downloadedObjects.size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(list->downloadedObjects[static_cast<std::size_t>(i)].localfile, Local(i).string());
    EXPECT_EQ(ReadFileBytes(Local(i)).value(), Filler(kSize, i + 10)) << Name(i);
  }
  EXPECT_EQ(list->DownloadedSize(), static_cast<std::int64_t>(kFiles * kSize));
}

TEST_F(PrefetchTest, AFailedPrefetchIsResumedByItsFilesOwnAttempt) {
  // The first file is slow: the prefetch of the fourth is cut while the first is current.
  ServeWithDevServer({"--drop-after", "/f3.bin=5000,1", "--delay", "/f0.bin=300"});
  auto list = DownloadFilesRequest::DownloadFiles(List());
  ASSERT_TRUE(Run(list));
  EXPECT_EQ(list->error(), "");
  EXPECT_EQ(Finished(), kFiles);
  EXPECT_EQ(ReadFileBytes(Local(3)).value(), Filler(kSize, 13));
  std::vector<LoggedRequest> asked = RequestsFor(Log(), "/f3.bin");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].range, "bytes=5000-") << "resumed from the prefetch's partial temporary file";
}

TEST_F(PrefetchTest, AFileWhoseOwnAttemptFailsTooFailsTheListInTurn) {
  ServeWithDevServer({"--drop-after", "/f3.bin=5000,2", "--delay", "/f0.bin=300"});
  auto first = DownloadFilesRequest::DownloadFiles(List());
  ASSERT_TRUE(Run(first));
  EXPECT_EQ(first->error(), "下载文件失败:Connection closed before all data was received url:" + serverUrl() + "/f3.bin");
  EXPECT_EQ(Finished(), 3);
  EXPECT_EQ(first->DownloadedSize(), static_cast<std::int64_t>(3 * kSize + 10000));
}

TEST_F(PrefetchTest, StoppingTheListAbortsItsPrefetches) {
  ServeWithDevServer({"--delay", "2000"});
  Initialize();
  auto list = DownloadFilesRequest::DownloadFiles(List());
  engine->RunFrame();
  EXPECT_EQ(TransferPump::Instance().activeCount(), static_cast<std::size_t>(kFiles)) << "the current file and five prefetches";
  SceneObject* starter = engine->FindObject("CoroutineStarter");
  ASSERT_NE(starter, nullptr);
  DestroyImmediate(*starter);
  EXPECT_TRUE(list->isDone());
  EXPECT_NE(list->error(), "");
  EXPECT_EQ(TransferPump::Instance().activeCount(), 0u) << "no transfer of the list outlives it";
  engine->RunFrame();
  EXPECT_EQ(Finished(), 0);
}

TEST_F(PrefetchTest, AConcurrencyOfOneFetchesOneFileAtATime) {
  OrvoABManager::DownloadPrefetch::Configure(1);
  ServeWithDevServer({"--delay", "2000"});
  Initialize();
  auto list = DownloadFilesRequest::DownloadFiles(List());
  engine->RunFrame();
  EXPECT_EQ(TransferPump::Instance().activeCount(), 1u);
  EXPECT_THROW(OrvoABManager::DownloadPrefetch::Configure(0), std::invalid_argument);
}

}  // namespace
}  // namespace tilehaven::test
