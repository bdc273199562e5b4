// The sample hall's game connection from `tilehaven run`: it opens against the dev server's game
// endpoint, and a long enough background spell closes it (the hall then connects again).
#include "sample_app_fixture.h"

namespace startup_e2e {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(SampleAppTest, TwentySecondsInTheBackgroundCloseTheGameConnectionAndShorterSpellsDoNot) {
  StartServer();
  // Paused for 1 s at frame 150, then for 20 s at frame 240; the run ends at frame 330.
  AppRun run = Run({"--press", kAgree, "--pause-at", "150:1", "--pause-at", "240:20", "--max-frames", "330"}, std::chrono::seconds(120));
  ASSERT_EQ(run.exitCode, 3) << "the frame limit ends the run\n" << run.errors << run.log;
  EXPECT_TRUE(run.Logged("\nhall 2: game message 1 hello from hall 2\n")) << "the greeting came back\n" << run.log;
  EXPECT_EQ(Count(run.log, "]暂停时间过长:"), 1u) << run.log;
  EXPECT_TRUE(run.Logged(" 断开连接 \n")) << run.log;
  EXPECT_EQ(Count(run.log, "\nhall 2: game closed 1000 \n"), 1u) << run.log;
  EXPECT_EQ(Count(run.log, "\nhall 2: game open\n"), 2u) << "the hall connected again after the close\n" << run.log;
  EXPECT_EQ(run.log.find("长时间未收到心跳包"), std::string::npos) << "the server's heartbeats kept the link\n" << run.log;
  EXPECT_NE(run.errors.find("tilehaven run: paused for 20 s (--pause-at)"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace startup_e2e
