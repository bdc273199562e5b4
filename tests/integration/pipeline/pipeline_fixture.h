// Fixture for the update pipeline: temporary data and built-in roots, projects packed into a
// server folder, a dev server (or nginx) serving it, and frames run until a request is done.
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
#include "platform/services/app_paths.h"
#include "platform/services/file_system.h"
#include "platform/web/transfer_pump.h"
#include "resources/AssetBundleManager.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/OrvoABTools.h"
#include "support/dev_server.h"
#include "support/engine_fixture.h"
#include "support/nginx_server.h"
#include "support/test_paths.h"

namespace tilehaven::test {

namespace fs = std::filesystem;

class PipelineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::create_directories(site());
    AppPaths::Set({data(), builtin(), work_ / "cache"});
    WriteProfiles(R"({"profiles":[{"name":"Default","updateModel":0}]})");
  }

  fs::path site() const { return work_ / "site"; }
  fs::path builtin() const { return work_ / "builtin"; }
  fs::path data() const { return work_ / "data"; }
  fs::path requestLog() const { return work_ / "requests.jsonl"; }
  const fs::path& work() const { return work_.path(); }

  void WriteProfiles(const std::string& json) {
    fs::create_directories(builtin());
    files::WriteText(builtin() / "profile_setting.json", json);
  }

  // Serves site() with the dev server and points every profile at it.
  void ServeWithDevServer(std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--request-log", requestLog().string()});
    devServer_.emplace(site(), options);
    OrvoABManager::AssetBundleManager::SetProjectUpdateUrl(devServer_->url());
  }
  void ServeWithNginx() {
    nginx_.emplace(site());
    OrvoABManager::AssetBundleManager::SetProjectUpdateUrl(nginx_->url());
  }
  std::string serverUrl() const { return devServer_ ? devServer_->url() : nginx_->url(); }
  void StopServer() {
    devServer_.reset();
    nginx_.reset();
  }
  std::vector<LoggedRequest> Log() const { return ReadRequestLog(requestLog()); }

  // Frames until the request is done, and one more; between frames the pump services I/O for a moment, as the
  // real loop does while it waits. The wall-clock bound only guards against a hang.
  template <class Request>
  ::testing::AssertionResult Run(const std::shared_ptr<Request>& request, const std::function<void()>& eachFrame = {}) {
    if (request == nullptr) return ::testing::AssertionFailure() << "no request";
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!request->isDone()) {
      if (std::chrono::steady_clock::now() > giveUp) return ::testing::AssertionFailure() << "the request did not finish";
      engine->RunFrame();
      if (eachFrame) eachFrame();
      if (!request->isDone()) TransferPump::Instance().WaitFor(std::chrono::milliseconds(1));
    }
    // A shared request gives its key back in the frame after it completed (when it completed in a
    // nested task): one more frame, so that the next call for the same thing starts afresh.
    engine->RunFrame();
    return ::testing::AssertionSuccess();
  }

  fs::path LocalFolder(const std::string& project) const { return fs::path(OrvoABManager::OrvoABTools::DataPath(project)); }
  std::optional<std::string> LocalVersion(const std::string& project) const {
    fs::path file = LocalFolder(project) / "version.txt";
    if (!fs::exists(file)) return std::nullopt;
    return ReadFileBytes(file).value();
  }

  // Empty when every file of the server's description of `version` is in the data directory with
  // its digest (the description included); otherwise what is wrong.
  std::string Mismatch(const std::string& project, const std::string& version) const {
    return ProjectMismatch(LocalFolder(project), ServerProjectFolder(site(), project, version));
  }

 private:
  TemporaryFolder work_;
  std::optional<DevServer> devServer_;
  std::optional<NginxServer> nginx_;
};

}  // namespace tilehaven::test
