// End-to-end runs of the sample app: `tilehaven run` on a fresh build of sample/ against the
// dev server, reading what the plain presenter showed, the file log and the server's requests.
//
// The sample's account-server answer names the download server as "@SERVER_URL@"; the fixture
// fills in the dev server's address once it listens (the server reads the answer file anew for
// every request). The Lua step is the real host running the sample's Main.lua; a test that needs
// another Lua program rebuilds the sample from a changed copy of its source.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "integration/pack/pack_runner.h"
#include "support/child_process.h"
#include "support/dev_server.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace startup_e2e {

namespace fs = std::filesystem;
using tilehaven::test::Quote;
using tilehaven::test::ReadFile;

inline void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

struct AppRun {
  int exitCode = -1;
  std::vector<std::string> ui;  // the plain presenter's lines
  std::string errors;           // standard error
  std::string log;              // the file log of this run

  bool Showed(const std::string& line) const { return Index(line) >= 0; }
  // The position of the first line starting with `prefix`, or -1.
  int Index(const std::string& prefix) const {
    for (std::size_t i = 0; i < ui.size(); ++i) {
      if (ui[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  }
  bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

class SampleAppTest : public ::testing::Test {
 protected:
  static constexpr const char* kAgree = "StartCanvas/UserAgreementPanel/btn_confirm";
  static constexpr const char* kRetry = "StartCanvas/StartUpPanel/errorObj/btn_retry";
  static constexpr const char* kExitHall = "StartCanvas/HallPanel/btn_exit";
  static constexpr const char* kCheckPath = "/v1/auth/check_version";

  void SetUp() override {
    BuildSample(tilehaven::test::SourceDir() / "sample");
    answerTemplate = ReadFile(Build() / "check_version.json");
  }

  // Builds anew from a copy of the sample whose file `relative` (under sample/) reads `text`.
  void RebuildSample(const std::string& relative, const std::string& text) {
    fs::path copy = folder.path() / "source" / "sample";
    fs::create_directories(copy.parent_path());
    fs::copy(tilehaven::test::SourceDir() / "sample", copy, fs::copy_options::recursive);
    std::ofstream(copy / relative, std::ios::binary | std::ios::trunc) << text;
    BuildSample(copy);
  }

  fs::path Build() const { return folder.path() / "build"; }
  fs::path AppDir() const { return Build() / "app"; }
  fs::path Data() const { return folder.path() / "data"; }
  fs::path Cache(int run) const { return folder.path() / ("cache-" + std::to_string(run)); }
  fs::path AnswerFile() const { return folder.path() / "check_version.json"; }
  fs::path RequestLog() const { return folder.path() / "requests.jsonl"; }

  // Runs sample/build of that sample folder into Build().
  void BuildSample(const fs::path& sample) {
    std::string command = "TILEHAVEN_PACK=" + Quote(tilehaven::test::Executable("tilehaven-pack").string()) + " " +
                          Quote((sample / "build").string()) + " " + Quote(Build().string()) + " >/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sample/build failed: " << command;
  }

  // Starts the dev server on the build's server root with these fault options; the answer is
  // the sample's unless `answer` is given ("@SERVER_URL@" is filled in either way).
  void StartServer(std::vector<std::string> faults = {}, std::optional<std::string> answer = std::nullopt) {
    std::ofstream(AnswerFile()) << "{}";
    std::vector<std::string> options = {"--game", "--check-version", AnswerFile().string(), "--request-log", RequestLog().string()};
    options.insert(options.end(), faults.begin(), faults.end());
    server = std::make_unique<tilehaven::test::DevServer>(Build() / "server", options);
    std::string text = answer.value_or(answerTemplate);
    Replace(text, "@SERVER_URL@", server->url());
    std::ofstream(AnswerFile()) << text;
  }

  // `tilehaven run` on the sample with the plain presenter, pointed at the dev server.
  AppRun Run(std::vector<std::string> extra, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    int number = ++runs;
    std::vector<std::string> arguments = {"run",     AppDir().string(),
                                          "--data",  Data().string(),
                                          "--cache", Cache(number).string(),
                                          "--ui",    "plain",
                                          "--set",   "url=" + server->url() + "/v1"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    tilehaven::test::ChildProcess app(tilehaven::test::Executable("tilehaven"), arguments);
    AppRun run;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::optional<std::string> line = app.ReadLine(RemainingUntil(deadline))) run.ui.push_back(*line);
    run.exitCode = app.Wait(RemainingUntil(deadline));
    run.errors = app.ErrorOutput();
    for (const auto& entry : fs::directory_iterator(Cache(number))) {
      if (entry.path().filename().string().rfind("player_log_", 0) == 0) run.log += ReadFile(entry.path());
    }
    return run;
  }

  // The bodies of the version checks and the paths of the GETs the server saw, in order.
  std::vector<std::string> Requests(const std::string& method) const {
    std::vector<std::string> found;
    std::ifstream log(RequestLog());
    for (std::string line; std::getline(log, line);) {
      if (line.find("\"method\":\"" + method + "\"") == std::string::npos) continue;
      std::string key = method == "POST" ? "\"body\":\"" : "\"path\":\"";
      std::size_t start = line.find(key);
      if (start == std::string::npos) continue;
      start += key.size();
      std::string value;
      for (std::size_t i = start; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
      }
      found.push_back(value);
    }
    return found;
  }
  std::vector<std::string> BundleDownloads() const {
    std::vector<std::string> bundles;
    for (const std::string& path : Requests("GET")) {
      if (path.size() > 3 && path.compare(path.size() - 3, 3, ".ab") == 0) bundles.push_back(path);
    }
    return bundles;
  }

  tilehaven::test::TemporaryFolder folder;
  std::unique_ptr<tilehaven::test::DevServer> server;
  std::string answerTemplate;
  int runs = 0;

 private:
  static std::chrono::milliseconds RemainingUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(1));
  }
};

}  // namespace startup_e2e
