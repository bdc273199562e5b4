// A fixture for the resource manager: a fresh engine under the manual clock, temporary data and
// built-in roots, and helpers to write the profile settings and to run requests to the end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/app_paths.h"
#include "platform/web/transfer_pump.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/InitializeRequest.h"
#include "support/engine_fixture.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace OrvoABManager::test {

using tilehaven::test::WriteFile;

class ManagerTest : public tilehaven::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    tilehaven::AppPaths::Set({folder.path() / "data", folder.path() / "builtin", folder.path() / "cache"});
  }

  std::filesystem::path DataRoot() const { return folder.path() / "data"; }
  std::filesystem::path BuiltInRoot() const { return folder.path() / "builtin"; }
  std::filesystem::path SettingsFile() const { return BuiltInRoot() / "profile_setting.json"; }
  void WriteSettings(std::string_view json) { WriteFile(SettingsFile(), json); }

  // Frames until the wait object is done; between frames the transfer pump services I/O for a
  // moment, as the real loop does while it waits. The wall-clock bound only guards against a hang.
  ::testing::AssertionResult Finish(const std::shared_ptr<tilehaven::WaitObject>& operation) {
    if (operation == nullptr) return ::testing::AssertionFailure() << "no operation";
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (operation->keepWaiting()) {
      if (std::chrono::steady_clock::now() > giveUp) return ::testing::AssertionFailure() << "the operation did not finish";
      engine->RunFrame();
      if (operation->keepWaiting()) tilehaven::TransferPump::Instance().WaitFor(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
  }

  // Initialises from the settings written; fails the test when that does not succeed.
  void Initialize() {
    std::shared_ptr<InitializeRequest> request = AssetBundleManager::InitializeAsync();
    ASSERT_TRUE(Finish(request));
    ASSERT_EQ(request->error(), "");
    ASSERT_TRUE(AssetBundleManager::isInited());
  }

  tilehaven::test::TemporaryFolder folder;
};

}  // namespace OrvoABManager::test
