// ReadyBuildInResRequest on the sample's built-in data: extract when missing, nothing when
// present, and errors for a project the app does not ship or an extraction that fails.
#include <chrono>

#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/services/app_paths.h"
#include "platform/services/console_log.h"
#include "platform/web/transfer_pump.h"
#include "resources/OrvoABTools.h"
#include "sample_app_fixture.h"
#include "startup/ReadyBuildInResRequest.h"

namespace startup_e2e {
namespace {

// Runs the request in this process under a real engine. No test here starts the dev server, so
// whatever gets extracted comes from the app's own builtin folder.
class ReadyBuildInResTest : public SampleAppTest {
 protected:
  void SetUp() override {
    SampleAppTest::SetUp();
    tilehaven::ResetProcessState();
    tilehaven::ConsoleLog::SetOutputEnabled(false);
    engine = std::make_unique<tilehaven::Engine>();
    tilehaven::AppPaths::Set({Data(), AppDir() / "builtin", Cache(1)});
  }
  void TearDown() override {
    engine.reset();
    tilehaven::ResetProcessState();
  }
  // Plays frames until the request is done, with a moment for I/O between them. After 60 real
  // seconds it gives up and records a failure, but still returns the request, so the caller's
  // checks run as well.
  std::shared_ptr<ReadyBuildInResRequest> Ready(const std::string& project) {
    auto request = ReadyBuildInResRequest::Start(project);
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!request->isDone() && std::chrono::steady_clock::now() < giveUp) {
      engine->RunFrame();
      tilehaven::TransferPump::Instance().WaitFor(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(request->isDone());
    return request;
  }
  // The target folder is named after the platform, so these paths hold for a Linux build only.
  fs::path Local() const { return Data() / "OrvoGameLuaFramework" / "StandaloneLinux64"; }
  std::unique_ptr<tilehaven::Engine> engine;
};

TEST_F(ReadyBuildInResTest, ExtractsTheBuiltInCopyOnceAndThenFindsItPresent) {
  EXPECT_EQ(Ready("OrvoGameLuaFramework")->error(), "");
  EXPECT_EQ(ReadFile(Local() / "version.txt"), "1");
  // An ASSERT, because the second half means nothing unless the first extraction really delivered
  // its bundles.
  ASSERT_TRUE(fs::exists(Local() / "orvogameluaframework_lua.ab"));

  // Present now: nothing is copied again, so a file removed behind its back stays removed.
  fs::remove(Local() / "orvogameluaframework_ui.ab");
  EXPECT_EQ(Ready("OrvoGameLuaFramework")->error(), "");
  // If the request copied again, this bundle would be back; its absence shows that the second call
  // left the folder alone.
  EXPECT_FALSE(fs::exists(Local() / "orvogameluaframework_ui.ab"));
}

TEST_F(ReadyBuildInResTest, AProjectTheAppDoesNotShipIsAnError) { EXPECT_EQ(Ready("Hall")->error(), "请内置启动界面的资源!"); }

TEST_F(ReadyBuildInResTest, AFailedExtractionIsPassedOn) {
  // Takes one bundle out of the built-in copy, so the project is still shipped but cannot be
  // extracted completely.
  fs::remove(AppDir() / "builtin" / "OrvoGameLuaFramework" / "StandaloneLinux64" / "orvogameluaframework_lua.ab");
  auto request = Ready("OrvoGameLuaFramework");
  EXPECT_NE(request->error(), "");
  // A successful extraction leaves version.txt behind, as the first test checks; a failed one must
  // not, or the incomplete folder would carry a version.
  EXPECT_FALSE(fs::exists(Local() / "version.txt"));
}

}  // namespace
}  // namespace startup_e2e
