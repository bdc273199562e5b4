// The frame loop under the virtual clock: one frame's length per frame, and idle frames moving
// straight to the earliest task due, never by more than the longest frame delta.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

struct Owner : Component {};

class Never : public WaitObject {
 public:
  bool keepWaiting() const override { return true; }
};

class VirtualClockTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine.reset();
    engine = std::make_unique<Engine>(std::make_unique<VirtualClock>());
    Application::SetTargetFrameRate(30);
    owner = &SceneObject::Create("Owner").AddComponent<Owner>();
  }

  Owner* owner = nullptr;
};

struct Resumed {
  double time = 0;
  std::uint64_t frame = 0;
};

FrameTask<> WaitThenNote(double seconds, Resumed& resumed) {
  co_await WaitSeconds{seconds};
  resumed = {Time::time(), Time::frameCount()};
}

TEST_F(VirtualClockTest, IdleFramesMoveStraightToTheEarliestDueTaskAtMostAThirdOfASecondEach) {
  Resumed half, one;
  engine->StartTask(*owner, WaitThenNote(0.5, half));
  engine->StartTask(*owner, WaitThenNote(1.0, one));
  std::vector<double> deltas;
  ASSERT_TRUE(engine->RunUntil([&] {
    deltas.push_back(Time::deltaTime());
    return one.frame != 0;
  }));
  // 1/30, then 1/3 and the rest to 0.5, then 1/3 and the rest to 1.0.
  EXPECT_NEAR(half.time, 0.5, 1e-9);
  EXPECT_EQ(half.frame, 3u);
  EXPECT_NEAR(one.time, 1.0, 1e-9);
  EXPECT_EQ(one.frame, 5u);
  for (double delta : deltas) EXPECT_LE(delta, Engine::kMaximumDeltaTime + 1e-12);
  EXPECT_NEAR(engine->clock().Now(), Time::time(), 1e-9) << "no delta was cut short";
}

TEST_F(VirtualClockTest, ATaskWaitingOnAnythingButTimeKeepsEveryFrameOneFrameLong) {
  const std::vector<std::pair<std::string, std::function<FrameTask<>()>>> waits = {
      {"next frame",
       []() -> FrameTask<> {
         while (true) co_await NextFrame{};
       }},
      {"end of frame",
       []() -> FrameTask<> {
         while (true) co_await EndOfFrame{};
       }},
      {"fixed step",
       []() -> FrameTask<> {
         while (true) co_await NextFixedStep{};
       }},
      {"wait object", []() -> FrameTask<> { co_await Never{}; }},
  };
  for (const auto& [name, wait] : waits) {
    SCOPED_TRACE(name);
    engine.reset();
    engine = std::make_unique<Engine>(std::make_unique<VirtualClock>());
    owner = &SceneObject::Create("Owner").AddComponent<Owner>();
    Resumed late;
    engine->StartTask(*owner, WaitThenNote(100, late));
    TaskHandle busy = engine->StartTask(*owner, wait());
    for (int frame = 1; frame <= 60; ++frame) {
      engine->RunFrame();
      ASSERT_NEAR(Time::deltaTime(), 1.0 / 30, 1e-12) << "frame " << frame;
    }
    // Once only time is waited on, the frames move on quickly.
    engine->StopTask(busy);
    EXPECT_TRUE(engine->RunUntil([&] { return late.frame != 0; }, 400));
    EXPECT_NEAR(late.time, 100, 1e-6);
  }
}

}  // namespace
}  // namespace tilehaven
