// Scene loading in replace and add mode, objects kept across scene changes, notifications.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scene_manager.h"
#include "platform/scene_object.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

class SceneManagerTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    scenes().RegisterScene("Hall", [] { SceneObject::Create("HallRoot"); });
    scenes().RegisterScene("Room", [] { SceneObject::Create("RoomRoot"); });
    scenes().OnSceneLoaded([this](const Scene& s, LoadSceneMode mode) {
      events.push_back("loaded " + s.name + (mode == LoadSceneMode::Single ? " single" : " additive"));
    });
    scenes().OnSceneUnloaded([this](const Scene& s) { events.push_back("unloaded " + s.name); });
  }
  SceneManager& scenes() { return engine->scenes(); }
  std::vector<std::string> events;
};

TEST_F(SceneManagerTest, ReplaceDestroysWhatIsNotKept) {
  auto& kept = SceneObject::Create("Kept");
  kept.KeepAcrossSceneChanges();
  auto& keptChild = SceneObject::Create("KeptChild", &kept.transform());
  Handle<SceneObject> loose = SceneObject::Create("Loose").handle();

  scenes().LoadScene("Hall");
  EXPECT_FALSE(loose.alive());
  EXPECT_NE(engine->FindObject("HallRoot"), nullptr);
  EXPECT_NE(engine->FindObject("KeptChild"), nullptr);
  EXPECT_TRUE(keptChild.keptAcrossSceneChanges());

  scenes().LoadScene("Room", LoadSceneMode::Additive);
  EXPECT_NE(engine->FindObject("HallRoot"), nullptr);
  scenes().LoadScene("Hall");
  EXPECT_EQ(engine->FindObject("RoomRoot"), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"unloaded ", "loaded Hall single", "loaded Room additive", "unloaded Hall", "unloaded Room",
                                              "loaded Hall single"}));
  EXPECT_EQ(scenes().activeScene().name, "Hall");
}

TEST_F(SceneManagerTest, PendingLoadCompletesInALaterFrame) {
  auto operation = scenes().LoadSceneAsync("Room", LoadSceneMode::Additive);
  EXPECT_TRUE(operation->keepWaiting());
  Frames(1);
  EXPECT_TRUE(operation->isDone);
  EXPECT_TRUE(operation->error.empty());
  EXPECT_EQ(operation->scene.name, "Room");

  auto missing = scenes().LoadSceneAsync("Nowhere");
  Frames(1);
  EXPECT_TRUE(missing->isDone);
  EXPECT_NE(missing->error.find("'Nowhere'"), std::string::npos);
  EXPECT_THROW(scenes().LoadScene("Nowhere"), std::invalid_argument);
}

TEST_F(SceneManagerTest, AThrowingHandlerIsReportedAndTheOthersStillRun) {
  scenes().OnSceneLoaded([](const Scene&, LoadSceneMode) { throw std::runtime_error("loaded failed"); });
  scenes().OnSceneUnloaded([](const Scene&) { throw std::runtime_error("unloaded failed"); });
  scenes().OnSceneLoaded([this](const Scene& s, LoadSceneMode) { events.push_back("after " + s.name); });

  scenes().LoadScene("Hall", LoadSceneMode::Additive);
  EXPECT_TRUE(scenes().UnloadScene("Hall"));
  EXPECT_EQ(events, (std::vector<std::string>{"loaded Hall additive", "after Hall", "unloaded Hall"}));
  auto exceptions = Exceptions();
  ASSERT_EQ(exceptions.size(), 2u);
  EXPECT_EQ(exceptions[0].condition, "loaded failed");
  EXPECT_NE(exceptions[0].stackTrace.find("scene loaded handler (Hall)"), std::string::npos);
  EXPECT_EQ(exceptions[1].condition, "unloaded failed");
}

}  // namespace
}  // namespace tilehaven
