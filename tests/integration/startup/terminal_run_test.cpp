// `tilehaven run --ui tty` on a pseudo-terminal, byte for byte: the terminal is given back after
// the last frame whatever ends the run, a terminal too small for the panels says what it needs,
// and notices for the person come below the prompt once the terminal is the shell's again.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "sample_app_fixture.h"
#include "support/pseudo_terminal.h"

namespace startup_e2e {
namespace {

using namespace std::chrono_literals;
using tilehaven::test::PseudoTerminal;

constexpr std::string_view kGiveBack = "\x1b[?1049l";  // leaves the alternate screen

class TerminalRunTest : public SampleAppTest {
 protected:
  std::unique_ptr<PseudoTerminal> Start(std::vector<std::string> extra, int columns, int rows) {
    std::vector<std::string> arguments = {"run",     AppDir().string(),
                                          "--data",  Data().string(),
                                          "--cache", Cache(1).string(),
                                          "--ui",    "tty",
                                          "--set",   "url=" + server->url() + "/v1"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return std::make_unique<PseudoTerminal>(tilehaven::test::Executable("tilehaven"), arguments, columns, rows);
  }

  // What the terminal got after it was given back for the last time; fails when it never was.
  static std::string AfterGiveBack(const std::string& output) {
    std::size_t at = output.rfind(kGiveBack);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the terminal was never given back";
      return {};
    }
    return output.substr(at + kGiveBack.size());
  }
};

TEST_F(TerminalRunTest, AnInterruptedRunGivesTheTerminalBackAfterItsLastFrame) {
  StartServer();
  struct Case {
    const char* what;
    int exitCode;
    std::function<void(PseudoTerminal&)> interrupt;
  };
  const Case cases[] = {
      {"SIGTERM", 143, [](PseudoTerminal& terminal) { terminal.Signal(SIGTERM); }},
      {"Ctrl-C", 130, [](PseudoTerminal& terminal) { terminal.Type("\x03"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Data());
    auto terminal = Start({"--press", kAgree}, 120, 40);
    // The progress bar has begun to move.
    ASSERT_TRUE(terminal->WaitForText("[#", 30s)) << terminal->output();
    // A new size makes the next frame redraw every row, so a frame drawn after the terminal was
    // given back could not go unseen.
    terminal->Resize(100, 30);
    c.interrupt(*terminal);
    EXPECT_EQ(terminal->Wait(30s), c.exitCode);
    std::string after = AfterGiveBack(terminal->output());
    EXPECT_EQ(after.find('\x1b'), std::string::npos) << "a frame was drawn on the normal screen:\n" << after;
    EXPECT_EQ(after.find("%"), std::string::npos) << after;
    EXPECT_NE(after.find("tilehaven run: the log of this run is " + Cache(1).string() + "/player_log_"), std::string::npos) << after;
  }
}

TEST_F(TerminalRunTest, ATerminalTooSmallSaysWhatItNeedsAndTheRunRedrawsWhenResized) {
  StartServer();
  auto terminal = Start({}, 40, 10);
  ASSERT_TRUE(terminal->WaitForText("terminal too small: needs ", 30s)) << terminal->output();
  EXPECT_EQ(terminal->output().find("用户协议与隐私政策"), std::string::npos) << "no panel text squeezed into the small terminal";
  // The size asked for, until the agreement shows: a panel that appears later may need more.
  const std::regex needs("terminal too small: needs ([0-9]+)x([0-9]+)");
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    std::string output = terminal->output();
    std::smatch last;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), needs); it != std::sregex_iterator(); ++it) last = *it;
    ASSERT_FALSE(last.empty());
    int columns = std::stoi(last[1]);
    int rows = std::stoi(last[2]);
    EXPECT_TRUE(columns > 40 || rows > 10) << last[0];
    std::size_t seen = output.size();
    terminal->Resize(columns, rows);
    ASSERT_TRUE(terminal->WaitFor(
        [&](const std::string& now) {
          return now.find("用户协议与隐私政策", seen) != std::string::npos || now.find("terminal too small", seen) != std::string::npos;
        },
        30s));
    shown = terminal->output().find("用户协议与隐私政策", seen) != std::string::npos;
  }
  EXPECT_TRUE(shown) << "the agreement once the terminal is large enough";
  terminal->Type("\x03");
  EXPECT_EQ(terminal->Wait(30s), 130);
}

TEST_F(TerminalRunTest, AnAgreementThatCannotBeSavedIsSaidOnceBelowThePrompt) {
  StartServer();
  // A folder where the preferences file should be: the save cannot replace it.
  std::filesystem::create_directories(Data() / "preferences.json");
  auto terminal = Start({"--press", kAgree, "--max-frames", "90"}, 120, 40);
  EXPECT_EQ(terminal->Wait(60s), 3);
  std::string after = AfterGiveBack(terminal->output());
  const std::string notice =
      "tilehaven run: Preferences: cannot save the preferences: cannot replace file \"" + (Data() / "preferences.json").string() + "\"";
  std::size_t first = after.find(notice);
  EXPECT_NE(first, std::string::npos) << after;
  EXPECT_EQ(after.find(notice, first + 1), std::string::npos) << "said once\n" << after;
  EXPECT_NE(after.find("the agreement will be asked for again at the next start"), std::string::npos) << after;
  std::string log;
  for (const auto& entry : fs::directory_iterator(Cache(1))) log += ReadFile(entry.path());
  EXPECT_NE(log.find("Preferences: cannot save the preferences: cannot replace file"), std::string::npos) << log;
}

}  // namespace
}  // namespace startup_e2e
