// The terminal presenter in a real terminal: a tmux pane shows what a person would see, a key
// press clicks a button, and the terminal is given back on exit and on signals.
//
// The program in the pane is this test executable again, run with the environment variable
// TILEHAVEN_TTY_PANEL: its test TtyPanelProgram then builds the demo panel and runs the
// real-time frame loop under the terminal presenter, and writes its process id to the file the
// variable names once it has taken the terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/services/console_log.h"
#include "platform/ui/presenter.h"
#include "support/shell_command.h"
#include "support/test_files.h"
#include "support/test_paths.h"
#include "support/ui_demo_panel.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;

// ---- the program inside the pane ---------------------------------------------------------

int RunPanelProgram(const fs::path& pidFile) {
  ResetProcessState();
  ConsoleLog::SetOutputEnabled(false);
  Engine engine(std::make_unique<RealClock>());
  test::BuildDemoPanel();
  int code = 0;
  {
    auto presenter = CreatePresenter(engine, {PresenterKind::Tty, nullptr, STDIN_FILENO, STDOUT_FILENO, {}});
    std::ofstream(pidFile) << getpid() << "\n";
    code = engine.Run();
  }
  return code;
}

TEST(TtyPanelProgram, RunsWhenAskedByTheTerminalTest) {
  const char* pidFile = std::getenv("TILEHAVEN_TTY_PANEL");
  if (pidFile == nullptr) GTEST_SKIP() << "the program of the terminal test; it runs inside its tmux pane";
  std::exit(RunPanelProgram(pidFile));
}

// ---- the test driving it -----------------------------------------------------------------

using test::Quote;
using test::ReadFile;

// A tmux server of our own (its own socket) with one 100x30 pane running the panel program.
class PanelPane {
 public:
  explicit PanelPane(const test::TemporaryFolder& folder) : folder_(folder.path()) {
    std::ofstream script(folder_ / "run.sh");
    script << "trap ':' INT\n"  // the shell outlives a Ctrl-C meant for the program
           << "TILEHAVEN_TTY_PANEL=" << Quote((folder_ / "pid").string()) << " " << Quote(fs::read_symlink("/proc/self/exe").string())
           << " --gtest_filter=TtyPanelProgram.* --gtest_brief=1\n"
           << "echo \"exit=$?\" > " << Quote((folder_ / "exit").string()) << "\n"
           << "stty -a > " << Quote((folder_ / "stty").string()) << "\n"
           << "echo back-at-the-shell\n"
           << "touch " << Quote((folder_ / "done").string()) << "\n"
           << "sleep 60\n";
    script.close();
    test::RunShell(Tmux("new-session -d -x 100 -y 30 -s panel " + Quote("sh " + Quote((folder_ / "run.sh").string()))));
  }
  ~PanelPane() { std::system((Tmux("kill-server") + " >/dev/null 2>&1").c_str()); }

  std::string Screen() { return test::RunShell(Tmux("capture-pane -p -t panel")); }
  void Keys(const std::string& keys) { test::RunShell(Tmux("send-keys -t panel " + keys)); }
  std::string Modes() {
    return test::RunShell("stty -a -F " + Quote(Trim(test::RunShell(Tmux("display-message -p -t panel '#{pane_tty}'")))));
  }
  pid_t ProgramId() { return static_cast<pid_t>(std::stol(ReadFile(folder_ / "pid"))); }
  std::string ExitLine() { return Trim(ReadFile(folder_ / "exit")); }
  std::string ModesAfterExit() { return ReadFile(folder_ / "stty"); }

  // Waits (polling) until the screen satisfies `ready`; the last screen for messages.
  bool WaitForScreen(const std::function<bool(const std::string&)>& ready, std::string& screen) {
    return WaitFor([&] { return ready(screen = Screen()); });
  }
  bool WaitForProgram() {
    return WaitFor([&] { return fs::exists(folder_ / "pid"); });
  }
  bool WaitForExit() {
    return WaitFor([&] { return fs::exists(folder_ / "done"); });
  }

 private:
  std::string Tmux(const std::string& arguments) const {
    return "LC_ALL=C.UTF-8 tmux -f /dev/null -S " + Quote((folder_ / "tmux.sock").string()) + " " + arguments;
  }
  static std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  // Readiness, not timing: a generous bound only so that a broken program cannot hang the suite.
  static bool WaitFor(const std::function<bool()>& ready) {
    for (int attempt = 0; attempt < 600; ++attempt) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
  }
  fs::path folder_;
};

bool Has(const std::string& screen, const std::string& part) { return screen.find(part) != std::string::npos; }

TEST(TtyPresenter, APersonSeesTheDialogOverThePanelAndAKeyClicksItsButton) {
  test::TemporaryFolder folder;
  PanelPane pane(folder);
  std::string screen;
  ASSERT_TRUE(pane.WaitForScreen([](const std::string& s) { return Has(s, "[1] Retry"); }, screen)) << screen;
  EXPECT_TRUE(Has(screen, "正在检查更新 Checking for updates")) << screen;
  EXPECT_TRUE(Has(screen, "网络连接失败")) << screen;
  EXPECT_TRUE(Has(screen, "Network error, please retry")) << screen;
  EXPECT_TRUE(Has(screen, "[2] Quit")) << screen;
  EXPECT_TRUE(Has(screen, "[######")) << screen;
  EXPECT_TRUE(Has(screen, "42%")) << "the bar's label" << screen;
  EXPECT_TRUE(Has(screen, "+-----")) << "the dialog's box\n" << screen;
  EXPECT_FALSE(Has(screen, "Start")) << "the start button lies beneath the dialog\n" << screen;
  ASSERT_TRUE(pane.WaitForProgram());
  std::string modes = pane.Modes();
  EXPECT_TRUE(Has(modes, "-icanon") && Has(modes, "-echo ")) << "keys are read raw while the panel runs\n" << modes;

  pane.Keys("1");
  ASSERT_TRUE(pane.WaitForScreen([](const std::string& s) { return Has(s, "Retrying"); }, screen)) << screen;
  EXPECT_FALSE(Has(screen, "网络连接失败")) << screen;
  EXPECT_TRUE(Has(screen, "[1] Start")) << "the button beneath is reachable now\n" << screen;

  pane.Keys("1");
  ASSERT_TRUE(pane.WaitForExit());
  EXPECT_EQ(pane.ExitLine(), "exit=7") << "the start button quits with 7";
  modes = pane.ModesAfterExit();
  EXPECT_TRUE(Has(modes, " icanon") && !Has(modes, "-icanon") && !Has(modes, "-echo ")) << modes;
  ASSERT_TRUE(pane.WaitForScreen([](const std::string& s) { return Has(s, "back-at-the-shell"); }, screen)) << screen;
  EXPECT_FALSE(Has(screen, "Retrying")) << "the panel's screen is gone\n" << screen;
}

TEST(TtyPresenter, SignalsGiveTheTerminalBackAndStillEndTheProgram) {
  struct Case {
    const char* what;
    int signal;
    const char* exitLine;
  };
  const Case cases[] = {{"SIGTERM", SIGTERM, "exit=143"}, {"Ctrl-C", SIGINT, "exit=130"}};
  for (const Case& c : cases) {
    test::TemporaryFolder folder;
    PanelPane pane(folder);
    std::string screen;
    ASSERT_TRUE(pane.WaitForScreen([](const std::string& s) { return Has(s, "[1] Retry"); }, screen)) << c.what << "\n" << screen;
    ASSERT_TRUE(pane.WaitForProgram()) << c.what;
    if (c.signal == SIGINT) {
      pane.Keys("C-c");
    } else {
      ASSERT_EQ(kill(pane.ProgramId(), c.signal), 0) << c.what;
    }
    ASSERT_TRUE(pane.WaitForExit()) << c.what;
    EXPECT_EQ(pane.ExitLine(), c.exitLine) << c.what;
    std::string modes = pane.ModesAfterExit();
    EXPECT_TRUE(Has(modes, " icanon") && !Has(modes, "-icanon") && !Has(modes, "-echo ")) << c.what << "\n" << modes;
    ASSERT_TRUE(pane.WaitForScreen([](const std::string& s) { return Has(s, "back-at-the-shell"); }, screen)) << screen;
    EXPECT_FALSE(Has(screen, "网络连接失败")) << c.what << ": the alternate screen was left\n" << screen;
  }
}

}  // namespace
}  // namespace tilehaven
