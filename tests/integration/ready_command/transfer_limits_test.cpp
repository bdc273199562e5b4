// `tilehaven ready` against servers that stall or trickle: the low-speed time-out ends the
// transfer with the pipeline's error instead of leaving it at "0% checking" for good.
#include <gtest/gtest.h>

#include "ready_runner.h"

namespace tilehaven::test {
namespace {

class TransferLimitsTest : public ReadyCommandTest {
 protected:
  void SetUp() override {
    ReadyCommandTest::SetUp();
    // A second under 1 KB/s is enough to give up, so the tests stay quick.
    files::WriteText(app() / "app.json", R"({"web_low_speed_time":1})");
    BuildProject(ManyBundles("Hall", "1", 2, 30000, 0), work(), site());
  }
};

TEST_F(TransferLimitsTest, AServerThatStallsAfterItsHeaderTimesOut) {
  Serve({"--trickle", "/versions/Hall/version.txt=60000"});
  ReadyRun run = Ready(Arguments("Hall"));
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.err.find("tilehaven ready: 准备资源失败,检测更新出错:获取依赖项目出错:请求Hall版本出错!:Request timeout\n"),
            std::string::npos)
      << run.err;
}

TEST_F(TransferLimitsTest, ATricklingDownloadTimesOutAndTheNextRunResumesIt) {
  const std::string bundle = "/Hall/1/StandaloneLinux64/hall_b0.ab";
  Serve({"--trickle", bundle + "=100,1"});
  ReadyRun slow = Ready(Arguments("Hall"));
  EXPECT_EQ(slow.exitCode, 1) << slow.out;
  EXPECT_NE(slow.err.find("下载文件失败:Request timeout url:" + url() + bundle), std::string::npos) << slow.err;
  std::error_code status;
  EXPECT_GT(fs::file_size(LocalFolder("Hall") / "hall_b0.ab.tempFile", status), 0u) << "the bytes that came are kept";
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt);

  ReadyRun again = Ready(Arguments("Hall"));
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(Mismatch("Hall", "1"), "");
}

TEST_F(TransferLimitsTest, UnusableLimitsStopTheCommandNamingTheSetting) {
  files::WriteText(app() / "app.json", R"({"web_low_speed_limit":0})");
  Serve();
  ReadyRun run = Ready(Arguments("Hall"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tilehaven ready: " + (app() / "app.json").string() + ": setting \"web_low_speed_limit\" must be above 0\n");
  EXPECT_FALSE(fs::exists(requestLog()) && fs::file_size(requestLog()) > 0) << "nothing was fetched";
}

}  // namespace
}  // namespace tilehaven::test
