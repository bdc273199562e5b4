// scripts/demo in a real terminal (a tmux pane): a person's keys accept the agreement and, once
// the start-up sequence has reached the hall, log in through the SDK stand-in, open the debug
// console with its code, sit at a table, discard a tile, go back to the hall and leave; the demo then ends cleanly and takes its server
// down. The demo is told to use the executables of this build instead of building.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "sample_app_fixture.h"
#include "support/shell_command.h"

namespace startup_e2e {
namespace {

using tilehaven::test::RunShell;

class TmuxSession {
 public:
  TmuxSession(std::string name, const std::string& command) : name_(std::move(name)) {
    RunShell("tmux new-session -d -s " + name_ + " -x 160 -y 50 " + Quote(command));
  }
  ~TmuxSession() { std::system(("tmux kill-session -t " + name_ + " >/dev/null 2>&1").c_str()); }
  std::string Screen() const { return RunShell("tmux capture-pane -p -t " + name_); }
  void Keys(const std::string& keys) const { RunShell("tmux send-keys -t " + name_ + " " + Quote(keys)); }

  // The key shown for the first control matching `pattern` ("\[(\w)\] 同意 "), waiting for it.
  std::string KeyFor(const std::string& pattern, std::chrono::seconds timeout) const {
    std::regex control(pattern);
    auto giveUp = std::chrono::steady_clock::now() + timeout;
    std::string screen;
    while (std::chrono::steady_clock::now() < giveUp) {
      screen = Screen();
      std::smatch found;
      if (std::regex_search(screen, found, control)) return found[1];
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no control matching " << pattern << " on the screen:\n" << screen;
    return {};
  }

 private:
  std::string name_;
};

bool WaitForFile(const fs::path& file, std::chrono::seconds timeout) {
  auto giveUp = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(file) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return fs::exists(file);
}

TEST(DemoInATerminal, ReachesTheHallThroughTheAgreementAndQuitsCleanly) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tilehaven::test::TemporaryFolder folder;
  fs::path out = folder / "demo";
  fs::path exitFile = folder / "exit-code";
  std::string command = "env TILEHAVEN_BIN=" + Quote(tilehaven::test::Executable("tilehaven").parent_path().string()) +
                        " TILEHAVEN_DEMO_OUT=" + Quote(out.string()) + " " +
                        Quote((tilehaven::test::SourceDir() / "scripts" / "demo").string()) + "; echo $? > " + Quote(exitFile.string()) +
                        "; sleep 60";
  TmuxSession pane("tilehaven-demo-" + std::to_string(getpid()), command);

  std::string agree = pane.KeyFor(R"(\[(\w)\] 同意 )", std::chrono::seconds(60));
  ASSERT_FALSE(agree.empty());
  // The server runs now; its pid file names it while the demo lasts.
  pid_t server = std::stoi(ReadFile(out / "devserver.pid"));
  EXPECT_EQ(kill(server, 0), 0);
  pane.Keys(agree);
  // The login through the channel SDK stand-in reaches the hall's Lua. The keys are taken once
  // the room list is filled: its rooms come before the login button in reading order.
  ASSERT_FALSE(pane.KeyFor(R"(\[(\w)\] 红中麻将 5 号桌)", std::chrono::seconds(60)).empty());
  std::string login = pane.KeyFor(R"(\[(\w)\] 登录 )", std::chrono::seconds(60));
  ASSERT_FALSE(login.empty());
  pane.Keys(login);
  EXPECT_FALSE(pane.KeyFor(R"((登录结果))", std::chrono::seconds(30)).empty());
  // The debug console behind its code.
  EXPECT_FALSE(pane.KeyFor(R"((F12 or ~): debug console)", std::chrono::seconds(5)).empty());
  pane.Keys("~");
  EXPECT_FALSE(pane.KeyFor(R"((entry code))", std::chrono::seconds(10)).empty());
  pane.Keys("1234");
  pane.Keys("Enter");
  EXPECT_FALSE(pane.KeyFor(R"(\[(\w)\] 重置URL)", std::chrono::seconds(10)).empty());
  pane.Keys("~");
  // A table: the game project comes from the server, the hand is dealt, a tile's key discards it.
  std::string room = pane.KeyFor(R"(\[(\w)\] 血战到底 1 号桌)", std::chrono::seconds(10));
  ASSERT_FALSE(room.empty());
  pane.Keys(room);
  EXPECT_FALSE(pane.KeyFor(R"((请出牌))", std::chrono::seconds(60)).empty());
  std::string tile = pane.KeyFor(R"(\[(\w)\] (一|二|三|四|五|六|七|八|九)(万|筒|条))", std::chrono::seconds(5));
  ASSERT_FALSE(tile.empty());
  pane.Keys(tile);
  EXPECT_FALSE(pane.KeyFor(R"(东: (\S))", std::chrono::seconds(30)).empty()) << "the discard is on the table";
  std::string back = pane.KeyFor(R"(\[(\w)\] 返回大厅)", std::chrono::seconds(10));
  ASSERT_FALSE(back.empty());
  pane.Keys(back);
  std::string leave = pane.KeyFor(R"(\[(\w)\] 退出 )", std::chrono::seconds(60));
  ASSERT_FALSE(leave.empty());
  pane.Keys(leave);

  ASSERT_TRUE(WaitForFile(exitFile, std::chrono::seconds(30))) << pane.Screen();
  EXPECT_EQ(ReadFile(exitFile), "0\n") << pane.Screen();
  EXPECT_NE(kill(server, 0), 0) << "the demo's dev server is still running";
  EXPECT_FALSE(fs::exists(out / "devserver.pid")) << "the pid file outlived the server";

  std::string log;
  for (const auto& entry : fs::directory_iterator(out / "cache")) log += ReadFile(entry.path());
  EXPECT_NE(log.find("]游戏开始!"), std::string::npos) << log;
  EXPECT_NE(log.find("\nhall 2: Main started"), std::string::npos) << log;
  EXPECT_NE(log.find("\nhall 2: MahjongTable ready"), std::string::npos) << log;
  EXPECT_NE(log.find("\ntable: discarded "), std::string::npos) << log;
  EXPECT_NE(log.find("\nhall 2: back from the table after 0 hands"), std::string::npos) << log;
  EXPECT_NE(log.find("\nhall 2: exit pressed"), std::string::npos) << log;
  EXPECT_NE(log.find("\nhall 2: OnApplicationQuit"), std::string::npos) << log;
}

}  // namespace
}  // namespace startup_e2e
