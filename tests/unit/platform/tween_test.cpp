// Tweens under the manual clock (30 frames a second): eases, loops, delays, sequences, ends.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scene_object.h"
#include "platform/tween/tweens.h"
#include "platform/util/easing.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

class TweenTest : public test::EngineTest {
 protected:
  std::shared_ptr<Tweener<float>> ToValue(float to, double duration) {
    return Tweens::To<float>([this] { return value; }, [this](float v) { value = v; }, to, duration);
  }
  // Makes a tween of `value` from inside a frame's update, as scripts do.
  void Run(const char*) {
    struct Maker : Component {
      std::function<void()> make;
      void Update() override {
        if (make) make();
        make = nullptr;
      }
    };
    auto& maker = SceneObject::Create("Maker").AddComponent<Maker>();
    maker.make = [this] { tween_ = ToValue(10, 1.0); };
    Frames(1);
  }
  std::shared_ptr<Tweener<float>> tween_;
  float value = 0;
  std::vector<std::string> events;
};

TEST(EaseTest, EveryEaseRunsFromZeroToOneWithItsShape) {
  for (int index = 0; index < kEaseCount; ++index) {
    Ease ease = static_cast<Ease>(index);
    EXPECT_NEAR(Evaluate(ease, 0), 0.0f, 1e-6) << EaseName(ease);
    EXPECT_NEAR(Evaluate(ease, 1), 1.0f, 1e-6) << EaseName(ease);
  }
  struct Case {
    Ease ease;
    float t, expected;
  };
  const Case cases[] = {{Ease::Linear, 0.3f, 0.3f},         {Ease::InQuad, 0.5f, 0.25f},    {Ease::OutQuad, 0.5f, 0.75f},
                        {Ease::InOutCubic, 0.25f, 0.0625f}, {Ease::InOutCubic, 0.5f, 0.5f}, {Ease::InSine, 0.5f, 1 - std::cos(0.785398f)},
                        {Ease::OutBounce, 0.5f, 0.765625f}, {Ease::InExpo, 0.5f, 0.03125f}};
  for (const Case& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5) << EaseName(c.ease) << " at " << c.t;
  EXPECT_LT(Evaluate(Ease::InBack, 0.3f), 0.0f) << "Back overshoots";
  EXPECT_GT(Evaluate(Ease::OutElastic, 0.2f), 1.0f) << "Elastic springs past the end";
  EXPECT_EQ(EaseName(Ease::InOutBounce), "InOutBounce");
}

TEST_F(TweenTest, ATweenerStartsInTheNextFrameAndEndsExactlyOnceAtItsDuration) {
  Frames(1);
  Run("made inside a frame");
  auto tween = tween_;
  tween->SetEase(Ease::Linear).OnComplete([this] { events.push_back("complete"); }).OnKill([this] { events.push_back("kill"); });
  value = 4;  // read when the tween starts, not when it is made
  Frames(1);
  EXPECT_NEAR(value, 4.2f, 1e-5) << "a first step of one frame";
  Frames(14);
  EXPECT_NEAR(value, 7.0f, 1e-4);
  Frames(14);
  EXPECT_LT(value, 10.0f);
  EXPECT_TRUE(events.empty());
  Frames(1);
  EXPECT_EQ(value, 10.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"complete", "kill"}));
  EXPECT_FALSE(tween->isActive());
  Frames(5);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(Tweens::activeCount(), 0u);
}

TEST_F(TweenTest, LoopsRestartGoBackOrGoOnAndDelaysWait) {
  struct Case {
    LoopType type;
    float atOnePointTwo, atEnd;
  };
  const Case cases[] = {{LoopType::Restart, 2, 10}, {LoopType::Yoyo, 8, 0}, {LoopType::Incremental, 12, 20}};
  for (const Case& c : cases) {
    value = 0;
    int steps = 0;
    auto tween = ToValue(10, 1.0);
    tween->SetEase(Ease::Linear).SetLoops(2, c.type).SetDelay(0.5).OnStepComplete([&steps] { ++steps; });
    Frames(14);
    EXPECT_EQ(value, 0.0f) << "still in its delay";
    Frames(37);
    EXPECT_NEAR(value, c.atOnePointTwo, 1e-3) << static_cast<int>(c.type);
    Frames(24);
    EXPECT_NEAR(value, c.atEnd, 1e-4) << static_cast<int>(c.type);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(tween->isActive());
  }
}

TEST_F(TweenTest, ATweenLoopingForEverKeepsLoopingUntilKilled) {
  int steps = 0;
  auto tween = ToValue(10, 1.0);
  tween->SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo).OnStepComplete([&steps] { ++steps; });
  Frames(30 * 4 + 6);
  EXPECT_EQ(steps, 4);
  EXPECT_NEAR(value, 2.0f, 1e-3) << "the fifth loop goes forwards again";
  tween->Complete();
  EXPECT_FALSE(tween->isActive());
  EXPECT_FALSE(tween->isComplete()) << "a tween looping for ever has no end to jump to: it is only killed";
}

TEST_F(TweenTest, ASequencePlaysItsChildrenOnItsTimelineAndRunsItsCallbacksOnce) {
  float other = 0;
  auto sequence = Tweens::NewSequence();
  auto first = ToValue(10, 1.0);
  auto second = ToValue(20, 1.0);
  auto joined = Tweens::To<float>([&other] { return other; }, [&other](float v) { other = v; }, 5, 1.0);
  first->SetEase(Ease::Linear);
  second->SetEase(Ease::Linear);
  joined->SetEase(Ease::Linear);
  sequence->Append(first).AppendCallback([this] { events.push_back("between"); }).Append(second).Join(joined);
  sequence->OnComplete([this] { events.push_back("done"); });
  EXPECT_DOUBLE_EQ(sequence->duration(), 2.0);
  Frames(27);
  EXPECT_NEAR(value, 9.0f, 1e-3);
  EXPECT_EQ(other, 0.0f) << "the joined tween waits for its start";
  EXPECT_TRUE(events.empty());
  Frames(18);
  EXPECT_EQ(events, std::vector<std::string>{"between"});
  EXPECT_NEAR(value, 15.0f, 1e-3) << "the second child starts from where the first left the value";
  EXPECT_NEAR(other, 2.5f, 1e-3);
  sequence->Complete();
  EXPECT_EQ(value, 20.0f);
  EXPECT_EQ(other, 5.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"between", "done"}));
  EXPECT_THROW(Tweens::NewSequence()->Append(first), std::logic_error) << "a tween sits in one sequence";
}

TEST_F(TweenTest, ATweenEndsWithItsTargetAndAFailingCallbackKillsOnlyItsTween) {
  SceneObject& object = SceneObject::Create("Panel");
  auto tween = ToValue(10, 1.0);
  tween->SetTarget(object).OnKill([this] { events.push_back("killed"); });
  auto failing = ToValue(10, 1.0);
  failing->OnUpdate([] { throw std::runtime_error("update failed"); });
  Frames(2);
  EXPECT_FALSE(failing->isActive());
  ASSERT_EQ(Exceptions().size(), 1u);
  EXPECT_NE(Exceptions()[0].condition.find("update failed"), std::string::npos);
  EXPECT_TRUE(tween->isActive());
  DestroyImmediate(object);
  Frames(1);
  EXPECT_FALSE(tween->isActive());
  EXPECT_EQ(events, std::vector<std::string>{"killed"});
  EXPECT_THROW(tween->SetLoops(-2), std::invalid_argument);
}

}  // namespace
}  // namespace tilehaven
