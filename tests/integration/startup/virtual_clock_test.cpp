// `tilehaven run --clock virtual` on the sample with a hall that waits ten minutes of frame
// time: the wait costs frames, not wall time, the log's times follow the frame clock, two runs
// log the same once times are masked, and the start-up's requests to a slow real server still
// complete.
#include <cstdint>
#include <ctime>
#include <iomanip>
#include <regex>
#include <sstream>

#include "sample_app_fixture.h"

namespace startup_e2e {
namespace {

constexpr const char* kWaitingHall =
    "-- a hall that waits ten minutes of frame time, then quits\n"
    "function Main()\n"
    "  StartCoroutine(function()\n"
    "    local time, frames = Engine.Time.time, Engine.Time.frameCount\n"
    "    WaitForSeconds(600)\n"
    "    printWarning(('waited %.3f s in %d frames'):format(Engine.Time.time - time, Engine.Time.frameCount - frames))\n"
    "    time, frames = Engine.Time.time, Engine.Time.frameCount\n"
    "    for i = 1, 5 do Yield() end\n"
    "    printWarning(('5 frames took %.4f s'):format(Engine.Time.time - time))\n"
    "    Engine.Application.Quit(0)\n"
    "  end)\n"
    "end\n";

class VirtualClockRunTest : public SampleAppTest {
 protected:
  void SetUp() override {
    SampleAppTest::SetUp();
    RebuildSample("projects/OrvoGameLuaFramework/2/lua/Main.lua", kWaitingHall);
    // The version check answers after 1.5 s of real time.
    StartServer({"--delay", std::string(kCheckPath) + "=1500"});
  }

  // A fresh data directory each time, so that every run downloads the same.
  AppRun VirtualRun(std::vector<std::string> extra = {}) {
    fs::remove_all(Data());
    extra.insert(extra.end(), {"--clock", "virtual", "--press", kAgree});
    return Run(extra);
  }
};

std::vector<std::string> StampsOf(const std::string& log) {
  static const std::regex stamp(R"(\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\])");
  std::vector<std::string> stamps;
  for (std::sregex_iterator it(log.begin(), log.end(), stamp), end; it != end; ++it) stamps.push_back((*it)[1]);
  return stamps;
}

std::int64_t Seconds(const std::string& stamp) {
  std::tm parts{};
  std::istringstream(stamp) >> std::get_time(&parts, "%Y-%m-%d %H:%M:%S");
  return static_cast<std::int64_t>(timegm(&parts));
}

std::string Masked(std::string log, const fs::path& cache) {
  log = std::regex_replace(log, std::regex(R"(\d{4}-\d\d-\d\d[ -]\d\d[:-]\d\d[:-]\d\d)"), "<time>");
  Replace(log, cache.string(), "<cache>");
  return log;
}

TEST_F(VirtualClockRunTest, TenMinutesOfFrameTimePassInFewFramesAndTheLogFollowsThem) {
  // Ten minutes in the background early on, before the version check: not slept but passed.
  AppRun run = VirtualRun({"--pause-at", "3:600"});
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.log;
  // Idle frames move straight on, a third of a second at most each: not 30 frames a second.
  std::smatch waited;
  ASSERT_TRUE(std::regex_search(run.log, waited, std::regex(R"(waited (\d+\.\d+) s in (\d+) frames)"))) << run.log;
  EXPECT_GE(std::stod(waited[1]), 600.0);
  EXPECT_LT(std::stod(waited[1]), 600.4);
  EXPECT_LE(std::stoi(waited[2]), 600 * 3 + 2);
  // Busy frames are exactly one frame's length each.
  EXPECT_TRUE(run.Logged("5 frames took 0.1667 s")) << run.log;
  // The log's dates are the frame clock's: the version check is logged ten minutes after the start.
  std::vector<std::string> stamps = StampsOf(run.log);
  ASSERT_GE(stamps.size(), 2u) << run.log;
  EXPECT_GE(Seconds(stamps[1]) - Seconds(stamps[0]), 600) << run.log;
  EXPECT_TRUE(run.Logged("请求版本信息:url:")) << run.log;
  // The version check waited for the slow server and the update went on from its answer.
  EXPECT_EQ(Requests("POST").size(), 1u);
  EXPECT_FALSE(BundleDownloads().empty());
  EXPECT_EQ(ReadFile(Data() / "OrvoGameLuaFramework" / "StandaloneLinux64" / "version.txt"), "2");
}

TEST_F(VirtualClockRunTest, TwoRunsLogTheSameOnceTimesAreMasked) {
  AppRun first = VirtualRun();
  AppRun second = VirtualRun();
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  ASSERT_EQ(second.exitCode, 0) << second.errors;
  EXPECT_EQ(Masked(first.log, Cache(1)), Masked(second.log, Cache(2)));
}

}  // namespace
}  // namespace startup_e2e
