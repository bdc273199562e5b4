// The tilehaven command line as a person meets it: help, version, usage errors and the checks
// made before any work starts, one command line per row with its exit code and what it printed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/shell_command.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

namespace fs = std::filesystem;
using test::Quote;

// Runs the built command line programs through the shell and compares exit code, standard error
// and standard output with a table of expected results. The sample app is built once for the
// suite, and each row works on its own copy in a fresh folder, so a row may break its app without
// touching the next one. A row's words, environment and expected error may hold placeholders such
// as {app}, which Fill turns into paths of that folder. Run then quotes the words, starts the
// program and collects its output for Check.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text. With "{tmp}/gone" and "/tmp/x", the match at 0 is
  // replaced and the next search starts at 6. Starting at the match again would never end if the
  // new text contained the old.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

// An exitCode of -1 stands for a command that did not exit normally, so it matches no row's
// expected code.
struct Ran {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The sample app, built once; each row gets its own folder with a copy it may change.
class CommandLineTest : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, which is why the folder sits in
  // a static pointer and not in a member of each test.
  static void SetUpTestSuite() {
    built_ = new test::TemporaryFolder();
    // TILEHAVEN_PACK points the sample's build script at the packer from this build, so that no
    // installed one is used. Only standard output is dropped; error messages of the script remain
    // visible.
    std::string command = "TILEHAVEN_PACK=" + Quote(test::Executable("tilehaven-pack").string()) + " " +
                          Quote((test::SourceDir() / "sample" / "build").string()) + " " + Quote((built_->path() / "sample").string()) +
                          " >/dev/null";
    int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, and WEXITSTATUS is only meaningful
    // once WIFEXITED holds. On Linux, an exit code of 2 arrives as 512.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  }
  static void TearDownTestSuite() {
    delete built_;
    built_ = nullptr;
  }

  // A fresh copy of the sample app at {app}, a regular file at {file}, the folder at {tmp}.
  fs::path FreshApp(const test::TemporaryFolder& folder) {
    // Only the app folder is copied, not the rest of the sample. The shared build stays untouched
    // when a row deletes or rewrites files in its copy.
    fs::copy(built_->path() / "sample" / "app", folder / "app", fs::copy_options::recursive);
    // A path below this regular file, such as {file}/cache, cannot be created, and that gives the
    // rows their "Not a directory" errors.
    test::WriteFile(folder / "file", "a file, not a directory\n");
    return folder / "app";
  }

  // Runs `program` (from this build) with the words, in {tmp}, with the environment's changes
  // (HOME={tmp} when none are given); placeholders are filled in words and environment alike.
  Ran Run(const std::string& program, const std::vector<std::string>& words, const std::string& environment, const fs::path& tmp) {
    // The default keeps a run from using the real home directory. A row with its own environment
    // replaces this default entirely, so it has to deal with HOME itself. The text goes to env
    // unquoted because it may hold several words: "-u HOME XDG_DATA_HOME=relative/data" removes
    // one variable and sets another.
    std::string changes = environment.empty() ? "HOME=" + Quote(tmp.string()) : Fill(environment, tmp);
    // A bounded run: a command that hangs fails its row (exit 124) instead of the whole suite.
    std::string line = "cd " + Quote(tmp.string()) + " && env " + changes + " timeout 60 " + Quote(test::Executable(program).string());
    // Placeholders are filled before quoting, so a path stays one argument whatever it contains.
    // The rows with an empty value also rely on the empty word reaching the program as an argument
    // of its own.
    for (std::string word : words) line += " " + Quote(Fill(word, tmp));
    // Output goes to files in the row's folder, since std::system hands back only a status. With
    // /dev/null as input, a program that reads from it sees the end at once and does not wait for
    // a terminal.
    line += " >" + Quote((tmp / "out").string()) + " 2>" + Quote((tmp / "err").string()) + " </dev/null";
    int status = std::system(line.c_str());
    // The output files are read after std::system has returned, when the command has ended and
    // they are complete.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFile(tmp / "out"), test::ReadFile(tmp / "err")};
  }

  // Takes its text by value and returns the filled copy, so the rows keep their placeholders and
  // each run can put in its own folder.
  static std::string Fill(std::string text, const fs::path& tmp) {
    Replace(text, "{app}", (tmp / "app").string());
    Replace(text, "{file}", (tmp / "file").string());
    Replace(text, "{tmp}", tmp.string());
    return text;
  }

  // Shared by all tests of the suite, which read from it but never change it.
  static test::TemporaryFolder* built_;
};

test::TemporaryFolder* CommandLineTest::built_ = nullptr;

// Rows are brace lists, so the order of the fields matters: a new field belongs at the end, with a
// default. A row that needs a later field must fill the ones before it, which is why rows with a
// change pass "" for out and environment. An empty environment means the default HOME, and an
// empty change leaves the app as it was copied.
struct Row {
  const char* what;
  std::vector<std::string> words;
  int exitCode;
  std::string err;       // the start of standard error ("" for none at all)
  std::string out = {};  // the start of standard output, when it matters
  std::string environment = {};
  std::function<void(const fs::path& app)> change = {};
  std::string program = "tilehaven";
};

// The expected error comes in as a separate argument because its placeholders are already filled,
// while row.err still holds them. row.out is compared as it stands, so it must not contain
// placeholders.
void Check(const Row& row, const Ran& ran, const std::string& err) {
  SCOPED_TRACE(row.what);
  EXPECT_EQ(ran.exitCode, row.exitCode) << "stderr: " << ran.err << "\nstdout: " << ran.out;
  // An empty expectation is strict for standard error: nothing may be printed there. For standard
  // output an empty string matches anything.
  if (err.empty()) {
    EXPECT_EQ(ran.err, "");
  } else {
    // rfind with position 0 can only match at the very start, so this is a prefix test. Text after
    // the expected part, such as the rest of the usage, is left open.
    EXPECT_EQ(ran.err.rfind(err, 0), 0u) << "stderr: " << ran.err;
  }
  EXPECT_EQ(ran.out.rfind(row.out, 0), 0u) << "stdout: " << ran.out;
}

// Each row is one run of a program. The trace set in Check names the row, so a failure can be
// found without counting, and the remaining rows still run.
TEST_F(CommandLineTest, EveryCommandLineEndsWithItsExitCodeAndOneClearMessage) {
  // Stops before the commit, which changes from build to build. The prefix comparison accepts
  // whatever follows.
  const std::string version = "tilehaven 0.1.0 (commit ";
  const std::vector<Row> rows = {
      // Help and version, on standard output.
      {"run --help", {"run", "--help"}, 0, "", "usage: tilehaven run APP_DIR"},
      {"run -h after other words", {"run", "{app}", "--ui", "tty", "-h"}, 0, "", "usage: tilehaven run APP_DIR"},
      {"ready --help", {"ready", "--help"}, 0, "", "usage: tilehaven ready APP_DIR --project NAME"},
      {"frames --help", {"frames", "--help"}, 0, "", "usage: tilehaven frames [--fps N]"},
      {"frames -h", {"frames", "-h"}, 0, "", "usage: tilehaven frames [--fps N]"},
      {"--version", {"--version"}, 0, "", version},
      {"run --version", {"run", "--version"}, 0, "", version},
      {"ready --version", {"ready", "--version"}, 0, "", version},
      {"frames --version", {"frames", "--version"}, 0, "", version},
      // Unknown options are unknown wherever they stand.
      {"unknown option last", {"run", "{app}", "--bogus"}, 2, "tilehaven run: unknown option --bogus\nusage: tilehaven run"},
      {"unknown option first", {"run", "--bogus", "{app}"}, 2, "tilehaven run: unknown option --bogus\n"},
      {"unknown option with a value", {"run", "{app}", "--bogus=1"}, 2, "tilehaven run: unknown option --bogus\n"},
      {"unknown option of ready", {"ready", "{app}", "--project", "P", "--bogus"}, 2, "tilehaven ready: unknown option --bogus\n"},
      {"unknown option of frames", {"frames", "--bogus"}, 2, "tilehaven frames: unknown option --bogus\n"},
      {"an option instead of a value", {"run", "{app}", "--data", "--ui", "none"}, 2, "tilehaven run: --data needs a value (DIR)\n"},
      {"unknown clock", {"run", "{app}", "--clock", "fast"}, 2, "tilehaven run: --clock should be real or virtual, not \"fast\"\n"},
      // frames checks its numbers.
      {"fps not a number", {"frames", "--fps", "abc"}, 2, "tilehaven frames: --fps needs a whole number from 1 to 1000, not \"abc\"\n"},
      {"fps with a tail", {"frames", "--fps", "30x"}, 2, "tilehaven frames: --fps needs a whole number from 1 to 1000, not \"30x\"\n"},
      {"fps nan", {"frames", "--fps=nan"}, 2, "tilehaven frames: --fps needs a whole number from 1 to 1000, not \"nan\"\n"},
      {"fps negative", {"frames", "--fps", "-5"}, 2, "tilehaven frames: --fps needs a whole number from 1 to 1000, not \"-5\"\n"},
      {"fps zero", {"frames", "--fps", "0"}, 2, "tilehaven frames: --fps needs a whole number from 1 to 1000, not \"0\"\n"},
      {"fps missing", {"frames", "--fps"}, 2, "tilehaven frames: --fps needs a value (N)\n"},
      {"seconds inf",
       {"frames", "--seconds", "inf"},
       2,
       "tilehaven frames: --seconds needs a number above 0 and at most 86400, not \"inf\"\n"},
      {"seconds zero", {"frames", "--seconds", "0"}, 2, "tilehaven frames: --seconds needs a number above 0"},
      {"seconds fine", {"frames", "--fps", "200", "--seconds", "0.05"}, 0, "", "frame 0"},
      // Empty values name their option.
      {"empty data", {"run", "{app}", "--data", ""}, 2, "tilehaven run: --data needs a value (DIR), not an empty one\n"},
      {"empty cache", {"run", "{app}", "--cache="}, 2, "tilehaven run: --cache needs a value (DIR), not an empty one\n"},
      {"empty press", {"run", "{app}", "--press", ""}, 2, "tilehaven run: --press needs a value (PATH), not an empty one\n"},
      {"empty data of ready",
       {"ready", "{app}", "--project", "P", "--data", ""},
       2,
       "tilehaven ready: --data needs a value (DIR), not an empty one\n"},
      // The app directory.
      {"a regular file", {"run", "{file}"}, 1, "tilehaven run: the app directory \"{file}\" is not a directory\n"},
      {"nothing there", {"run", "{tmp}/gone"}, 1, "tilehaven run: the app directory \"{tmp}/gone\" does not exist\n"},
      {"ready on a regular file",
       {"ready", "{file}", "--project", "P"},
       1,
       "tilehaven ready: the app directory \"{file}\" is not a directory\n"},
      // Directories that cannot be made or written stop the run before the engine starts.
      {"cache under a file",
       {"run", "{app}", "--data", "{tmp}/data", "--cache", "{file}/cache"},
       1,
       "tilehaven run: the cache directory \"{file}/cache\" cannot be made: Not a directory\n"},
      {"data under a file",
       {"run", "{app}", "--data", "{file}/data", "--cache", "{tmp}/cache"},
       1,
       "tilehaven run: the data directory \"{file}/data\" cannot be made: Not a directory\n"},
      {"cache not writable",
       {"run", "{app}", "--data", "{tmp}/data", "--cache", "/sys/kernel"},
       1,
       "tilehaven run: the cache directory \"/sys/kernel\" is not writable: "},
      {"ready with data under a file",
       {"ready", "{app}", "--project", "P", "--data", "{file}/data"},
       1,
       "tilehaven ready: the data directory \"{file}/data\" cannot be made: Not a directory\n"},
      // XDG directories must be absolute; without them and without HOME the run names the option.
      {"no usable data home",
       {"run", "{app}", "--cache", "{tmp}/cache"},
       1,
       "tilehaven run: no data directory to use: neither the XDG directory nor HOME is an absolute path; pass --data DIR\n",
       "",
       "-u HOME XDG_DATA_HOME=relative/data"},
      {"no usable cache home",
       {"run", "{app}", "--data", "{tmp}/data"},
       1,
       "tilehaven run: no cache directory to use: neither the XDG directory nor HOME is an absolute path; pass --cache DIR\n",
       "",
       "HOME=home XDG_CACHE_HOME=relative/cache"},
      // The built-in resources the start-up panels are made from.
      {"no resources",
       {"run", "{app}", "--data", "{tmp}/data", "--cache", "{tmp}/cache"},
       1,
       "tilehaven run: the app's built-in resources \"{app}/resources\" are missing (its start-up panels are made from them)\n",
       "",
       "",
       [](const fs::path& app) { fs::remove_all(app / "resources"); }},
      {"no agreement panel",
       {"run", "{app}", "--data", "{tmp}/data", "--cache", "{tmp}/cache"},
       1,
       "tilehaven run: the built-in resource \"StartUp/UserAgreementPanel\" of the start-up cannot be loaded from \"{app}/resources\": "
       "there is no such file\n",
       "",
       "",
       [](const fs::path& app) { fs::remove(app / "resources" / "StartUp" / "UserAgreementPanel.json"); }},
      // JSON errors read "FILE: line L, column C: what" everywhere.
      {"broken panel",
       {"run", "{app}", "--data", "{tmp}/data", "--cache", "{tmp}/cache"},
       1,
       "tilehaven run: the built-in resource \"StartUp/StartUpPanel\" of the start-up cannot be loaded from \"{app}/resources\": "
       "cannot load the built-in resource: {app}/resources/StartUp/StartUpPanel.json: line 2, column 3: syntax error",
       "",
       "",
       [](const fs::path& app) { test::WriteFile(app / "resources" / "StartUp" / "StartUpPanel.json", "{\n  ]"); }},
      {"broken app.json",
       {"run", "{app}"},
       1,
       "tilehaven run: {app}/app.json: line 3, column 1: syntax error while parsing object",
       "",
       "",
       [](const fs::path& app) { test::WriteFile(app / "app.json", "{\n  \"url\": \"http://127.0.0.1:9/v1\",\n"); }},
      {"broken scene.json",
       {"run", "{app}", "--data", "{tmp}/data", "--cache", "{tmp}/cache", "--ui", "none"},
       1,
       "tilehaven run: {app}/scene.json: line 1, column 22: syntax error while parsing object",
       "",
       "",
       [](const fs::path& app) { test::WriteFile(app / "scene.json", "{\"format\": 1 \"objects\": []}"); }},
      {"ready with a broken app.json",
       {"ready", "{app}", "--project", "P"},
       1,
       "tilehaven ready: cannot take the resource signing key from the app's settings: {app}/app.json: line 1, column 2: syntax error",
       "",
       "",
       [](const fs::path& app) { test::WriteFile(app / "app.json", "{"); }},
      // ready says which option gives the download server.
      {"ready without --url",
       {"ready", "{app}", "--project", "OrvoGameLuaFramework", "--data", "{tmp}/data"},
       1,
       "tilehaven ready: 准备资源失败,检测更新出错:获取依赖项目出错:请求OrvoGameLuaFramework版本出错!:no download URL is set for project "
       "\"OrvoGameLuaFramework\": set the profile's url or call SetProjectUpdateUrl\n"
       "tilehaven ready: the profile \"Default\" of OrvoGameLuaFramework names no download server; give one with --url URL\n",
       "0%  checking\n"},
      // The dev server names each option once.
      {"devserver listen",
       {"--listen", "127.0.0.1"},
       2,
       "tilehaven-devserver: --listen: '127.0.0.1': expected HOST:PORT, for example 127.0.0.1:0 (see --help)\n",
       "",
       "",
       {},
       "tilehaven-devserver"},
  };
  for (const Row& row : rows) {
    // Created inside the loop, so no row sees files or directories that an earlier one left
    // behind.
    test::TemporaryFolder folder;
    fs::path app = FreshApp(folder);
    // The change has to come after the copy and before the run. An empty std::function tests
    // false, and calling it would throw.
    if (row.change) row.change(app);
    Ran ran = Run(row.program, row.words, row.environment, folder.path());
    // The folder's path differs for each row, so the expected error can only be completed here.
    Check(row, ran, Fill(row.err, folder.path()));
    // Check looks at the start of the output only and would accept further progress lines, so this
    // row is compared in full as well. It is found by its name, which must stay the same here and
    // in the table.
    if (std::string(row.what) == "ready without --url") {
      EXPECT_EQ(ran.out, "0%  checking\n") << "no progress line claims a full figure after the failure";
    }
  }
}

// The table has the rows where HOME is of no use either and the run fails. Here HOME is absolute,
// so the relative XDG values are passed over and the run goes on.
TEST_F(CommandLineTest, ARelativeXdgDirectoryIsIgnoredForTheOneUnderHome) {
  test::TemporaryFolder folder;
  FreshApp(folder);
  // Neither --data nor --cache is given, as either would keep the default directory from being
  // looked up.
  Ran ran = Run("tilehaven", {"run", "{app}", "--ui", "none", "--max-frames", "1"},
                "HOME={tmp} XDG_DATA_HOME=relative/data XDG_CACHE_HOME=relative/cache", folder.path());
  // Code 3 is neither the usage error 2 nor the failed check 1 from the table, so the run got past
  // both.
  EXPECT_EQ(ran.exitCode, 3) << ran.err;
  // Run changes into this folder first, so a relative path that was used after all would show up
  // right here.
  EXPECT_FALSE(fs::exists(folder / "relative")) << "nothing below the current directory";
  EXPECT_TRUE(fs::is_directory(folder / ".local/share/tilehaven/tilehaven-sample"));
  EXPECT_TRUE(fs::is_directory(folder / ".cache/tilehaven/tilehaven-sample"));
  // The name is matched up to "player_log_" only, because the rest is not fixed here. The text is
  // searched for anywhere, as standard error may hold other lines too.
  EXPECT_NE(ran.err.find("tilehaven run: the log of this run is " + (folder / ".cache/tilehaven/tilehaven-sample/player_log_").string()),
            std::string::npos)
      << ran.err;
}

}  // namespace
}  // namespace tilehaven
