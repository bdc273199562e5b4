// The sample hall played by its bot from `tilehaven run --clock virtual` against the dev server
// (downloads, the version check and the table): login through the SDK stand-in, the hall, the
// game project downloaded on demand, the table's connection, a whole hand against the server's
// bots, back to the hall and quit 0. The hall's log, with its dates and the server's port masked,
// must equal the checked-in one: the same seed deals the same hand and the bot plays it the same
// way. TILEHAVEN_UPDATE_EXPECTED=1 rewrites it.
#include <regex>

#include "sample_app_fixture.h"

namespace startup_e2e {
namespace {

const fs::path kExpected = tilehaven::test::SourceDir() / "tests" / "fixtures" / "hall" / "bot_hand.log";

// The file log without its empty lines, times, port and frame timings. The hall's lobby link to
// the echo endpoint ("hall 2: game ...") runs beside the flow, so where its lines fall depends on
// the server's timing: they are left out.
std::string Masked(const std::string& log) {
  static const std::regex time(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\])");
  static const std::regex port(R"(127\.0\.0\.1:\d+)");
  static const std::regex frames(R"( frames=\d+ frame_ms .*$)");
  std::istringstream lines(log);
  std::string masked;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.rfind("hall 2: game ", 0) == 0) continue;
    line = std::regex_replace(line, time, "[TIME]");
    line = std::regex_replace(line, port, "127.0.0.1:PORT");
    line = std::regex_replace(line, frames, " frames=N frame_ms ...");
    masked += line + "\n";
  }
  return masked;
}

// The first line where the two differ, with its number, for a readable failure.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string left, right;
  for (int number = 1;; ++number) {
    bool more = static_cast<bool>(std::getline(a, left)), moreActual = static_cast<bool>(std::getline(b, right));
    if (!more && !moreActual) return "no difference";
    if (!more || !moreActual || left != right) {
      return "line " + std::to_string(number) + ": expected \"" + (more ? left : "<end>") + "\", got \"" + (moreActual ? right : "<end>") +
             "\"";
    }
  }
}

// The four discard rows as the table panel writes them ("\\n" as the plain presenter escapes it),
// made from the log's discard lines: the table's display must end up holding every discard.
std::string DiscardRowsFromLog(const std::string& log) {
  static const std::regex discard(R"(^table: (?:(\S+) )?discarded (\S+)$)");
  const std::vector<std::pair<std::string, std::string>> seats = {
      {"", "东"}, {"南风机器人", "南"}, {"西风机器人", "西"}, {"北风机器人", "北"}};
  std::vector<std::string> rows(seats.size());
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (!std::regex_match(line, found, discard)) continue;
    for (std::size_t seat = 0; seat < seats.size(); ++seat) {
      if (found[1].str() == seats[seat].first) rows[seat] += " " + found[2].str();
    }
  }
  std::string text;
  for (std::size_t seat = 0; seat < seats.size(); ++seat) text += (seat > 0 ? "\\n" : "") + seats[seat].second + ":" + rows[seat];
  return text;
}

// The text the element at `path` showed last, quoted, or "" when it never showed one.
std::string LastTextShown(const AppRun& run, const std::string& path) {
  const std::string prefix = "ui: text " + path + " ";
  std::string last;
  for (const std::string& line : run.ui) {
    if (line.rfind(prefix, 0) == 0) last = line.substr(prefix.size());
  }
  return last;
}

TEST_F(SampleAppTest, TheBotLogsInPlaysAWholeHandAtADownloadedTableAndComesBackToTheHall) {
  StartServer();
  AppRun run = Run({"--clock", "virtual", "--press", kAgree, "--platform", "Android", "--set",
                    R"(android.login_answer={"code":0,"uid":"10001","nickname":"东风"})", "--set", "bot=1", "--set", "bot_think_ms=100"},
                   std::chrono::seconds(180));
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.log;

  std::vector<std::string> table;
  for (const std::string& path : Requests("GET")) {
    if (path.rfind("/MahjongTable/", 0) == 0) table.push_back(path);
  }
  EXPECT_FALSE(table.empty()) << "the game project came from the server on demand";
  EXPECT_NE(server->ErrorOutput().find("GAME /game?mode=table&heartbeat=3000&seed=1 table: 1 hands, 22 messages in"), std::string::npos)
      << server->ErrorOutput();

  // The panel redraws only what a message changed; what it shows at the end is still the whole hand.
  EXPECT_EQ(LastTextShown(run, "StartCanvas/TablePanel/text_discards"), "\"" + DiscardRowsFromLog(run.log) + "\"");

  std::string masked = Masked(run.log);
  if (std::getenv("TILEHAVEN_UPDATE_EXPECTED") != nullptr) std::ofstream(kExpected, std::ios::binary | std::ios::trunc) << masked;
  std::string expected = ReadFile(kExpected);
  EXPECT_EQ(masked, expected) << FirstDifference(expected, masked);
}

TEST_F(SampleAppTest, ABotThatCannotGetItsTableQuitsWithOneAndSaysWhy) {
  // The game project is not on the server: its readiness fails, and the bot must not wait forever.
  StartServer(
      {"--status", "/MahjongTable/2/Android/project_build_info.json=404", "--status", "/MahjongTable/2/Android/MahjongTable.zip=404"});
  AppRun run = Run({"--clock", "virtual", "--press", kAgree, "--platform", "Android", "--set",
                    R"(android.login_answer={"code":0,"uid":"1"})", "--set", "bot=1"},
                   std::chrono::seconds(120));
  EXPECT_EQ(run.exitCode, 1) << run.errors << run.log;
  EXPECT_TRUE(run.Logged("hall 2: MahjongTable is not ready: ")) << run.log;
  EXPECT_TRUE(run.Logged("bot: the table could not be joined")) << run.log;
  EXPECT_TRUE(run.Showed("ui: text StartCanvas/HallPanel/text_info \"牌桌资源准备失败, 请重试\"")) << "the person is told too";
}

}  // namespace
}  // namespace startup_e2e
