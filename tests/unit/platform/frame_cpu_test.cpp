// The frames' own CPU time: what RunFrame costs is counted while measured, the time between
// frames never.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/scene_object.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

// Keeps the thread busy for `seconds` of its own CPU time.
void Burn(double seconds) {
  double until = ThreadCpuSeconds() + seconds;
  volatile unsigned spin = 0;
  while (ThreadCpuSeconds() < until) spin = spin + 1;
}

class Busy : public Component {
 protected:
  void Update() override { Burn(0.005); }
};

class FrameCpuTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SceneObject::Create("Busy").AddComponent<Busy>();
  }
};

TEST_F(FrameCpuTest, MeasuredFramesCountTheirOwnWorkAndNotTheTimeBetweenThem) {
  engine->MeasureFrameCpu(true);
  for (int i = 0; i < 3; ++i) {
    engine->RunFrame();
    Burn(0.02);  // what the loop does between frames
  }
  double counted = engine->time().frameCpuTime;
  EXPECT_GE(counted, 3 * 0.005);
  EXPECT_LT(counted, 3 * 0.005 + 0.02) << "the work between frames was counted";
}

TEST_F(FrameCpuTest, NothingIsCountedUnlessMeasured) {
  Frames(2);
  EXPECT_EQ(engine->time().frameCpuTime, 0.0);
  engine->MeasureFrameCpu(true);
  Frames(1);
  engine->MeasureFrameCpu(false);
  double once = engine->time().frameCpuTime;
  Frames(2);
  EXPECT_GE(once, 0.005);
  EXPECT_EQ(engine->time().frameCpuTime, once);
}

}  // namespace
}  // namespace tilehaven
