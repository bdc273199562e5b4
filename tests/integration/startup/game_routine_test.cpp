// The start routine in this process under the manual clock, against the dev server, with a Lua
// host double that records what it saw when it was attached.
#include <chrono>
#include <functional>

#include "diagnostics/LogUtil.h"
#include "lua_host/UpdateManager.h"
#include "native_bridge/NativeCallListenner.h"
#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "platform/services/builtin_resources.h"
#include "platform/services/preferences.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/slider.h"
#include "platform/user_notices.h"
#include "platform/web/transfer_pump.h"
#include "resources/AssetBundleManager.h"
#include "resources/answer_limits.h"
#include "resources/records/Profile.h"
#include "sample_app_fixture.h"
#include "startup/AppConfig.h"
#include "startup/Game.h"
#include "startup/ILuaHost.h"
#include "startup/StartUpPanel.h"
#include "startup/startup_component_types.h"
#include "support/engine_fixture.h"

namespace startup_e2e {
namespace {

using tilehaven::SceneObject;

// Stands in for the real Lua host, so the tests need no Lua program. The routine creates the
// component itself, through the installer's attach, so its readings are static: a test can read
// them without holding the object. SetUp puts them back before each test.
class LuaHostDouble : public tilehaven::Component, public ILuaHost {
 public:
  enum class Behaviour { Ready, Never };
  static inline Behaviour behaviour = Behaviour::Ready;
  static inline int attaches = 0;
  // Stays at -1 when no StartUpPanel was found under the canvas, so a check for at least 1.0 also
  // fails if the panel had already gone.
  static inline float barAtAttach = -1;
  static inline bool clientSetDuringAttach = false;

  std::string typeName() const override { return "LuaHostDouble"; }
  bool IsInitFinished() const override { return ready_; }
  std::string attachError() const override { return {}; }

 protected:
  // Takes its readings at the moment of attaching, before Game has stored the client. StartCanvas
  // must exist by then; only the panel may be absent.
  void Awake() override {
    ++attaches;
    clientSetDuringAttach = Game::luaClient.alive();
    SceneObject* canvas = tilehaven::Engine::Current().FindObject("StartCanvas");
    if (tilehaven::Transform* panel = canvas->transform().Find("StartUpPanel")) {
      barAtAttach = panel->sceneObject().GetComponent<StartUpPanel>()->slider_progress->value();
    }
    // Decided once, here: a test that wants Never has to set `behaviour` before the routine
    // attaches the host, since a later change has no effect on this component.
    ready_ = behaviour == Behaviour::Ready;
  }

 private:
  bool ready_ = false;
};

class GameRoutineTest : public SampleAppTest {
 protected:
  // The base class goes first because it builds the sample whose folders are used below. The
  // console subscription is made before the engine is constructed, so messages from its
  // construction on are recorded too.
  void SetUp() override {
    SampleAppTest::SetUp();
    tilehaven::ResetProcessState();
    tilehaven::ConsoleLog::Subscribe([this](const std::string& condition, const std::string&, tilehaven::LogType type) {
      // An exception lands in both lists, so `console` keeps the full order of messages and its
      // last element is the latest of any type.
      if (type == tilehaven::LogType::Exception) exceptions.push_back(condition);
      console.push_back(condition);
    });
    engine = std::make_unique<tilehaven::Engine>();
    tilehaven::AppPaths::Set({Data(), AppDir() / "builtin", Cache(1)});
    tilehaven::BuiltInResources::SetRoot(AppDir() / "resources");
    RegisterStartupComponentTypes(tilehaven::ComponentFactory::Global());
    OrvoGameLuaFramework::NativeCallListenner::Register(tilehaven::ComponentFactory::Global());
    LuaHostDouble::behaviour = LuaHostDouble::Behaviour::Ready;
    LuaHostDouble::attaches = 0;
    LuaHostDouble::barAtAttach = -1;
    LuaHostDouble::clientSetDuringAttach = false;
    LuaHostInstaller installer;
    // The routine calls this when it reaches the Lua step; the double takes the place of the real
    // host there.
    installer.attach = [](SceneObject& entry) -> tilehaven::Component& { return entry.AddComponent<LuaHostDouble>(); };
    installer.prepareEntry = [](SceneObject& entry) { entry.AddComponent<UpdateManager>(); };
    InstallLuaHost(std::move(installer));
    // Marks this as a later start, so the routine passes the agreement without anyone pressing a
    // button. A test of the first start deletes the key again.
    tilehaven::Preferences::SetString("notFirstEnterGame", "true");
  }
  void TearDown() override {
    // The engine goes before the reset, so its objects are destroyed while the process-wide state
    // is still in place.
    engine.reset();
    tilehaven::ResetProcessState();
  }

  // The sample's entry scene, with the two chart children the routine removes at its end.
  SceneObject& StartScene() {
    // StartServer must have run, as the address comes from `server`. It is set before the scene
    // exists, so the routine cannot start with an old one.
    AppConfig::url = server->url() + "/v1";
    tilehaven::SceneObjectsResult scene = tilehaven::InstantiateSceneObjects(ReadFile(AppDir() / "scene.json"), "scene.json");
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a reference.
    EXPECT_TRUE(scene.ok()) << scene.error;
    SceneObject* entry = engine->FindObject("Game");
    SceneObject::Create("CandlestickChart", &entry->transform());
    SceneObject::Create("LineChart", &entry->transform());
    return *entry;
  }

  // Frames until `done`; between frames I/O gets a moment, as in the real loop's wait.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    // Two limits apply: the frame count bounds the game's time, and 60 real seconds bound a run
    // whose I/O hangs. `done` is tested before each frame and once more at the end, so with 40
    // frames it is asked up to 41 times. A `done` that is always false simply plays the given
    // number of frames.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int frame = 0; frame < maxFrames && std::chrono::steady_clock::now() < giveUp; ++frame) {
      if (done()) return true;
      engine->RunFrame();
      tilehaven::TransferPump::Instance().WaitFor(std::chrono::milliseconds(1));
    }
    return done();
  }

  // The error object can exist while hidden, so its own active flag decides. A missing panel or
  // error object counts as not shown, which lets RunUntil poll this from the first frame.
  static bool ErrorPanelShown() {
    SceneObject* panel = tilehaven::Engine::Current().FindObject("StartUpPanel");
    SceneObject* error = panel != nullptr ? panel->GetComponent<StartUpPanel>()->ErrorPanel() : nullptr;
    return error != nullptr && error->activeSelf();
  }

  std::unique_ptr<tilehaven::Engine> engine;
  std::vector<std::string> exceptions;
  std::vector<std::string> console;
};

TEST_F(GameRoutineTest, LuaIsAttachedAfterTheBarIsFullAndTheRoutineEndsBySweepingTheCharts) {
  StartServer();
  SceneObject& entry = StartScene();
  EXPECT_NE(entry.GetComponent<UpdateManager>(), nullptr) << "the frame callbacks come with the entry object";
  EXPECT_TRUE(entry.keptAcrossSceneChanges());

  ASSERT_TRUE(RunUntil([] { return LuaHostDouble::attaches > 0; })) << ::testing::PrintToString(exceptions);
  EXPECT_GE(LuaHostDouble::barAtAttach, 1.0f);
  EXPECT_FALSE(LuaHostDouble::clientSetDuringAttach);
  EXPECT_NE(Game::LuaClient(), nullptr);
  // The chart is still there right after attaching, which shows that the sweep is a separate,
  // later step.
  EXPECT_NE(entry.transform().Find("LineChart"), nullptr);

  // One second later the chart children go.
  ASSERT_TRUE(RunUntil([&] { return entry.transform().Find("LineChart") == nullptr; }, 40));
  EXPECT_EQ(entry.transform().Find("CandlestickChart"), nullptr);
  EXPECT_EQ(engine->FindObject("StartUpPanel"), nullptr);
  EXPECT_EQ(AppConfig::current_res_version, "2");
  EXPECT_EQ(LuaHostDouble::attaches, 1);
  // The message is evaluated only when the expectation fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(exceptions.empty()) << exceptions.front();
}

TEST_F(GameRoutineTest, OnLaterStartsTheAgreementStepShowsNoPanelAndTakesOneFrame) {
  // On an inactive object the component never starts its own routine; its tasks still run.
  SceneObject& holder = SceneObject::Create("Holder");
  holder.SetActive(false);
  Game& game = holder.AddComponent<Game>();
  // Runs the agreement step alone, without scene or server. It must still be pending after the
  // start and finished after exactly one frame.
  tilehaven::TaskHandle agreement = engine->StartTask(game, game.UserAgreement());
  EXPECT_FALSE(agreement.done());
  engine->RunFrame();
  EXPECT_TRUE(agreement.done());
  EXPECT_EQ(engine->FindObject("UserAgreementPanel"), nullptr);
}

TEST_F(GameRoutineTest, AHostThatNeverGetsReadyKeepsTheRoutineWaiting) {
  LuaHostDouble::behaviour = LuaHostDouble::Behaviour::Never;
  StartServer();
  SceneObject& entry = StartScene();
  ASSERT_TRUE(RunUntil([] { return LuaHostDouble::attaches > 0; }));
  // The first test sees the sweep within 40 frames of attaching; 120 frames without it show that
  // the routine is held by the host and not merely slow.
  RunUntil([] { return false; }, 120);
  EXPECT_NE(entry.transform().Find("LineChart"), nullptr);
  EXPECT_FALSE(tilehaven::Application::quitRequested());
}

TEST_F(GameRoutineTest, AnAnswerWithoutTagIsAFailedVersionCheckThatChangesNothing) {
  StartServer({}, R"({"resource":"@SERVER_URL@/elsewhere"})");
  StartScene();
  ASSERT_TRUE(RunUntil(ErrorPanelShown));
  EXPECT_EQ(AppConfig::current_res_version, "");
  // The answer did carry a usable address, but without a tag none of it may be taken over, not
  // even that part.
  EXPECT_NE(OrvoABManager::AssetBundleManager::GetProfile()->url, server->url() + "/elsewhere");
  EXPECT_EQ(LuaHostDouble::attaches, 0);
}

TEST_F(GameRoutineTest, AnAccountAnswerAboveItsLimitIsAFailedVersionCheck) {
  OrvoABManager::AnswerLimits limits;
  // The filled-in answer contains the server's address and is therefore longer than 16 bytes.
  limits.accountAnswerBytes = 16;
  OrvoABManager::AnswerLimits::Set(limits);
  StartServer();
  StartScene();
  ASSERT_TRUE(RunUntil(ErrorPanelShown));
  EXPECT_EQ(AppConfig::current_res_version, "");
  EXPECT_EQ(tilehaven::UserNotices::latest(), "start-up: the version check " + server->url() +
                                                  "/v1/auth/check_version failed: The answer is longer than the 16 bytes allowed for it");
}

TEST_F(GameRoutineTest, AMissingAgreementTemplateStopsTheRoutineBeforeTheVersionCheck) {
  tilehaven::Preferences::DeleteKey("notFirstEnterGame");
  // Only this test's own build loses the file, since SetUp builds the sample into a fresh folder
  // each time.
  fs::remove(AppDir() / "resources" / "StartUp" / "UserAgreementPanel.json");
  StartServer();
  StartScene();
  ASSERT_TRUE(RunUntil([this] { return !exceptions.empty(); }, 200));
  EXPECT_EQ(exceptions.front(), "资源加载失败:UserAgreementPanel!");
  // Goes on for 60 frames after the failure, so a routine that carried on would have time to send
  // its version check or report a second exception.
  RunUntil([] { return false; }, 60);
  EXPECT_TRUE(Requests("POST").empty());
  EXPECT_EQ(exceptions.size(), 1u) << "the failure is reported once";
  EXPECT_NE(ReadFile(OrvoGameLuaFramework::LogUtil::LogFilePath()).find("资源加载失败:UserAgreementPanel!\n"), std::string::npos);
}

TEST_F(GameRoutineTest, AMissingStartUpPanelStopsTheRoutine) {
  // The agreement is already given here, so this panel is the first template the routine misses.
  fs::remove(AppDir() / "resources" / "StartUp" / "StartUpPanel.json");
  StartServer();
  StartScene();
  ASSERT_TRUE(RunUntil([this] { return !exceptions.empty(); }, 200));
  EXPECT_EQ(exceptions.front(), "资源加载失败:StartUpPanel");
}

TEST_F(GameRoutineTest, DestroyingTheEntryObjectClosesTheFileLog) {
  StartServer();
  SceneObject& entry = StartScene();
  RunUntil([] { return false; }, 3);
  // The path is copied while the log is in use, to read the file after the entry object is gone.
  fs::path log = OrvoGameLuaFramework::LogUtil::LogFilePath();
  ASSERT_FALSE(log.empty());
  // Takes effect at once, without a frame in between; `entry` must not be used after this.
  tilehaven::DestroyImmediate(entry);
  EXPECT_EQ(console.back(), "LogUtil Destroy");
  EXPECT_NE(ReadFile(log).find("]游戏开始!\n\n"), std::string::npos);
}

}  // namespace
}  // namespace startup_e2e
