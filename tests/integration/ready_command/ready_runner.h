// Runs `tilehaven ready` on an app directory for a test, and checks a project's files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integration/pipeline/project_builder.h"
#include "integration/pipeline/request_log.h"
#include "platform/services/file_system.h"
#include "resources/OrvoABTools.h"
#include "support/child_process.h"
#include "support/dev_server.h"
#include "support/test_paths.h"

namespace tilehaven::test {

namespace fs = std::filesystem;

// Result of one finished run. exitCode stays -1 until the process has been waited for; out is put
// together from lines, so it ends with a newline whenever it is not empty.
struct ReadyRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// An app directory with its built-in data, a data directory and a server folder.
class ReadyCommandTest : public testing::Test {
 protected:
  // A fixture that overrides this calls it first, since its own steps build on these folders.
  // data() is not created here, so a first run normally starts without it.
  void SetUp() override {
    fs::create_directories(builtin());
    fs::create_directories(site());
    files::WriteText(builtin() / "profile_setting.json", R"({"profiles":[{"name":"Default","updateModel":0}]})");
  }

  fs::path app() const { return work_ / "app"; }
  fs::path builtin() const { return app() / "builtin"; }
  fs::path data() const { return work_ / "data"; }
  fs::path site() const { return work_ / "site"; }
  fs::path requestLog() const { return work_ / "requests.jsonl"; }
  const fs::path& work() const { return work_.path(); }

  // Call this before Arguments, which adds --url only once a server exists. A second call replaces
  // the running server.
  void Serve(std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--request-log", requestLog().string()});
    server_.emplace(site(), options);
  }
  // Needs an earlier Serve: server_ is dereferenced without a check.
  std::string url() const { return server_->url(); }

  // Extra words go last, after --url: Arguments("Hall", {"--platform", "Android"}) ends in
  // "--platform Android". Data and cache lie in the test's own folder, so repeated runs within a
  // test share them.
  std::vector<std::string> Arguments(const std::string& project, std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments{"ready",  app().string(),  "--project", project,
                                       "--data", data().string(), "--cache",   (work_ / "cache").string()};
    if (server_) arguments.insert(arguments.end(), {"--url", server_->url()});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  // Runs the command to its end.
  ReadyRun Ready(const std::vector<std::string>& arguments, const fs::path& program = Executable("tilehaven")) const {
    ChildProcess process(program, arguments, {.pipe_input = false, .pipe_output = true});
    // Output is read to its end before the wait, because a child facing a full pipe would block
    // and not exit. The 120 seconds apply to each line, then again to the exit, not to the run as
    // a whole.
    ReadyRun run;
    while (std::optional<std::string> line = process.ReadLine(std::chrono::seconds(120))) run.out += *line + "\n";
    run.exitCode = process.Wait(std::chrono::seconds(120));
    run.err = process.ErrorOutput();
    return run;
  }

  fs::path LocalFolder(const std::string& project, const std::string& platform = kPlatform) const { return data() / project / platform; }
  // Gives nothing when there is no version file, otherwise its exact content: nothing is trimmed,
  // so a trailing newline would make a comparison with "1" fail.
  std::optional<std::string> LocalVersion(const std::string& project) const {
    fs::path file = LocalFolder(project) / "version.txt";
    if (!fs::exists(file)) return std::nullopt;
    return ReadFileBytes(file).value();
  }
  // Empty when every file of the server's description of `version` is in place with its digest.
  std::string Mismatch(const std::string& project, const std::string& version, const std::string& platform = kPlatform) const {
    // The server folder is the reference, so that version must still be in site() when this is
    // called.
    return ProjectMismatch(LocalFolder(project, platform), site() / project / version / platform);
  }

 private:
  // Declared before server_ and therefore destroyed after it: the server is gone before the folder
  // it serves from and logs to.
  TemporaryFolder work_;
  std::optional<DevServer> server_;
};

}  // namespace tilehaven::test
