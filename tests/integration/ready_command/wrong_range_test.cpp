// `tilehaven ready` against a server that answers a range request with another part than asked:
// the kept bytes can never be continued, so the download starts over from zero, once.
#include <gtest/gtest.h>

#include "ready_runner.h"

namespace tilehaven::test {
namespace {

class WrongRangeTest : public ReadyCommandTest {
 protected:
  static constexpr const char* kBundle = "/Hall/1/StandaloneLinux64/hall_b0.ab";

  void SetUp() override {
    ReadyCommandTest::SetUp();
    BuildProject(ManyBundles("Hall", "1", 2, 30000, 0), work(), site());
    // What an earlier, interrupted run left: the first 100 bytes of the bundle.
    std::string bytes = ReadFileBytes(site() / std::string(kBundle).substr(1)).value();
    fs::create_directories(LocalFolder("Hall"));
    files::WriteText(TemporaryFile(), bytes.substr(0, 100));
  }
  fs::path TemporaryFile() const { return LocalFolder("Hall") / "hall_b0.ab.tempFile"; }
  std::vector<LoggedRequest> BundleRequests() const { return RequestsFor(ReadRequestLog(requestLog()), "hall_b0.ab"); }
};

TEST_F(WrongRangeTest, APartFromTheStartIsTakenByStartingOverAtOnce) {
  Serve({"--range-from", std::string(kBundle) + "=0"});  // every range is answered from byte 0
  ReadyRun run = Ready(Arguments("Hall"));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  std::vector<LoggedRequest> requests = BundleRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, "bytes=100-");
  EXPECT_EQ(requests[1].range, "bytes=0-");
  EXPECT_NE(run.err.find("answered the range from byte 100 with \"Content-Range: bytes 0-"), std::string::npos) << run.err;
}

TEST_F(WrongRangeTest, AServerThatNeverAnswersTheRangeAskedFailsAfterOneRestartAndKeepsNothing) {
  Serve({"--range-from", std::string(kBundle) + "=10"});
  ReadyRun run = Ready(Arguments("Hall"));
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.err.find("下载文件失败:" + url() + kBundle + " answered the range from byte 0 with \"Content-Range: bytes 10-"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(BundleRequests().size(), 2u);
  EXPECT_FALSE(fs::exists(TemporaryFile())) << "bytes that cannot be continued are not kept for the next attempt";
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt);
}

}  // namespace
}  // namespace tilehaven::test
