// `tilehaven ready` end to end: verdicts printed, exit codes, options.
#include <gtest/gtest.h>

#include "ready_runner.h"

namespace tilehaven::test {
namespace {

// Three bundles for each version. The update test gives its two versions different seeds, 0 and 9;
// the other tests need a single version and pass 0.
ProjectSpec Hall(const std::string& version, int seed) { return ManyBundles("Hall", version, 3, 30000, seed); }

// Two runs over the same data directory: the second verdict rests on what the first run left on
// disk, so nothing may be cleaned up or rebuilt in between.
TEST_F(ReadyCommandTest, DownloadsThenFindsNothingToDo) {
  Serve();
  BuildProject(Hall("1", 0), work(), site());
  ReadyRun first = Ready(Arguments("Hall"));
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("Hall: Download, version 1, 5 files"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("Hall is ready\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("100%  Hall Download"), std::string::npos) << "plain progress lines off a terminal\n" << first.out;
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  EXPECT_EQ(LocalVersion("Hall"), "1");

  // The newline right after "version 1" is part of the check: no file count or size may follow
  // when there is nothing to fetch, unlike in the first run's "version 1, 5 files".
  ReadyRun second = Ready(Arguments("Hall"));
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("Hall: DontNeedUpdate, version 1\n"), std::string::npos) << second.out;
}

TEST_F(ReadyCommandTest, OnATerminalTheProgressBarIsRedrawnInPlace) {
  Serve();
  BuildProject(Hall("1", 0), work(), site());
  // script takes the whole command as one string and hands it to a shell, so each word is quoted
  // on its own and joined with spaces; a path with a space would otherwise split into two
  // arguments.
  std::string command;
  for (const std::string& word : Arguments("Hall")) command += " " + Quote(word);
  // script(1) gives the command a pseudo-terminal as its standard output.
  ReadyRun run = Ready({"-qec", Quote(Executable("tilehaven").string()) + command, "/dev/null"}, "/usr/bin/script");
  // This is the command's own exit code only because of the "e" in -qec; without it script reports
  // its own success and a failed run would pass here.
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The carriage return moves back to the start of the line without starting a new one, so finding
  // it directly before the bar shows that the bar overwrites the previous state.
  EXPECT_NE(run.out.find("\r[##############################] 100%  Hall Download"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\x1b[K"), std::string::npos) << "the rest of the line is cleared";
  EXPECT_EQ(run.out.find("0%  checking\n"), std::string::npos) << "no plain lines on a terminal";
  EXPECT_NE(run.out.find("Hall is ready"), std::string::npos);
}

// Version 1 goes to the built-in folder and version 2, with another seed, to the server only. One
// run must then do both steps: extract 1, then update to 2.
TEST_F(ReadyCommandTest, ExtractsTheBuiltInCopyAndUpdatesIt) {
  Serve();
  BuildProject(Hall("1", 0), work(), site(), builtin());
  BuildProject(Hall("2", 9), work(), site());
  ReadyRun run = Ready(Arguments("Hall"));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  // The extraction's figures are the built-in copy's; the update from the server follows.
  EXPECT_NE(run.out.find("Hall: ExtractLocal, version 1, 4 files, "), std::string::npos) << run.out;
  // The expected line is checked in two pieces around the size, so the number of KB may change
  // without breaking the test.
  EXPECT_NE(run.out.find("KB; then updated to version 2\n"), std::string::npos) << run.out;
  EXPECT_EQ(Mismatch("Hall", "2"), "");
  EXPECT_EQ(LocalVersion("Hall"), "2");
}

// The platform has to be named in three places: when packing, on the command line and in the
// Mismatch call, which would otherwise look in the folder of kPlatform.
TEST_F(ReadyCommandTest, ServesAnotherPlatformWhenAsked) {
  Serve();
  ProjectSpec spec = Hall("1", 0);
  fs::path source = work() / "android-src";
  for (const auto& [bundle, contents] : spec.bundles) {
    fs::create_directories(source / bundle);
    files::WriteText(source / bundle / "data.txt", contents.at("data.txt"));
  }
  // --zip puts the project's archive on the server, and with nothing installed yet the verdict is
  // DownloadZip rather than the Download of the first test.
  PackRun pack = RunPack(
      "build --src " + Quote(source.string()) + " --project Hall --version 1 --platform Android --out " + Quote(site().string()) + " --zip",
      work());
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  ReadyRun run = Ready(Arguments("Hall", {"--platform", "Android"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Hall: DownloadZip"), std::string::npos) << run.out;
  EXPECT_EQ(Mismatch("Hall", "1", "Android"), "");
}

// No project is built: the server answers the version request with 500, so the run ends before it
// needs any project file. The expected text also pins the order of the nested messages, from the
// outer failure to the HTTP status.
TEST_F(ReadyCommandTest, AFailureExitsWithOneAndPrintsTheError) {
  Serve({"--status", "/versions/Hall/version.txt=500"});
  ReadyRun run = Ready(Arguments("Hall"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(
      run.err.find("tilehaven ready: 准备资源失败,检测更新出错:获取依赖项目出错:请求Hall版本出错!:HTTP/1.1 500 Internal Server Error"),
      std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("is ready"), std::string::npos);
}

TEST_F(ReadyCommandTest, BadCommandLinesExitWithTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  // Each row has one mistake and is otherwise usable, with app() existing from SetUp, so the
  // message found belongs to that mistake.
  const std::vector<Case> cases = {
      {{"ready", app().string()}, "--project is missing"},
      {{"ready", "--project", "Hall"}, "the app directory is missing"},
      {{"ready", app().string(), "--project", "Hall", "--platform", "Amiga"}, "--platform: unknown platform \"Amiga\""},
      {{"ready", app().string(), "--project", "Hall", "--colour", "red"}, "unknown option --colour"},
      {{"ready", app().string(), "--project"}, "--project needs a value"},
  };
  for (const Case& item : cases) {
    ReadyRun run = Ready(item.arguments);
    EXPECT_EQ(run.exitCode, 2) << item.expected;
    EXPECT_NE(run.err.find(item.expected), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: tilehaven ready APP_DIR"), std::string::npos);
  }
  // From here on the command line is well formed and the directories are at fault, which gives
  // exit code 1 instead of 2.
  ReadyRun missing = Ready({"ready", (work() / "nowhere").string(), "--project", "Hall"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("the app directory \"" + (work() / "nowhere").string() + "\" does not exist"), std::string::npos)
      << missing.err;
  // The app directory must exist here, or the run would stop at the previous case's message and
  // not reach the check for builtin.
  fs::create_directories(work() / "no-builtin");
  ReadyRun bare = Ready({"ready", (work() / "no-builtin").string(), "--project", "Hall"});
  EXPECT_EQ(bare.exitCode, 1);
  EXPECT_NE(bare.err.find("builtin is not a directory"), std::string::npos) << bare.err;
}

}  // namespace
}  // namespace tilehaven::test
