// Tweens from Lua under the manual clock (30 frames a second).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua_fixture.h"

namespace tilehaven {
namespace {

class EngineTweeningTest : public test::ShellLuaTest {};

// Thirty units in one second at 30 frames a second, with linear ease, move the card one unit a
// frame, so x equals the number of the frame.
TEST_F(EngineTweeningTest, ATweenMovesATransformOverThirtyFramesAndCompletesOnce) {
  Run(R"(
    local T = Engine.Tweening
    card = Engine.SceneObject.New('Card')
    completions, kills = 0, 0
    tween = T.Tweens.LocalMove(card.transform, {x = 30, y = 0, z = 6}, 1)
    chained = tween:SetEase(T.Ease.Linear):OnComplete(function() completions = completions + 1 end)
                   :OnKill(function() kills = kills + 1 end)
  )");
  EXPECT_TRUE(Eval<bool>("chained == tween and rawequal(chained, tween)")) << "settings return the tween itself";
  std::vector<double> xs;
  // Reads the position after each frame. The completion count must stay 0 up to frame 29; the last
  // frame is left out of that check because the tween ends in it.
  for (int frame = 1; frame <= 30; ++frame) {
    Frames(1);
    xs.push_back(Eval<double>("card.transform.localPosition.x"));
    if (frame < 30) {
      EXPECT_EQ(Eval<int>("completions"), 0) << "frame " << frame;
    }
  }
  for (int frame = 1; frame <= 30; ++frame) EXPECT_NEAR(xs[frame - 1], frame, 1e-3) << "frame " << frame;
  // Compared exactly, without a tolerance: the last step sets the end value itself and not a sum
  // of small steps.
  EXPECT_EQ(Eval<double>("card.transform.localPosition.z"), 6.0);
  // Runs on past the end, where a tween still alive would report its completion again.
  Frames(10);
  EXPECT_EQ(Eval<int>("completions"), 1);
  // Nobody kills the tween in this script: finishing does so by itself, and once.
  EXPECT_EQ(Eval<int>("kills"), 1);
  EXPECT_FALSE(Eval<bool>("tween.isActive"));
  // The finished tween can still be read through its userdata; it tells that it is complete
  // although it is no longer active.
  EXPECT_TRUE(Eval<bool>("tween.isComplete"));
}

// The sequence and the failing tween run side by side, so the test also shows that an error in one
// tween's setter does not stop the others.
TEST_F(EngineTweeningTest, GettersSettersSequencesAndTheirCallbacksRunInLua) {
  Run(R"(
    local T = Engine.Tweening
    log, score = {}, 0
    local s = T.Tweens.NewSequence()
    s:Append(T.Tweens.To(function() return score end, function(v) score = v end, 100, 0.5):SetEase(T.Ease.Linear))
     :AppendCallback(function() log[#log + 1] = 'half ' .. score end)
     :Append(T.Tweens.Value(0, 1, 0.5, function(v) last = v end))
     :OnComplete(function() log[#log + 1] = 'done' end)
    duration = s.duration
    failing = T.Tweens.To(function() return 0 end, function() error('setter failed') end, 1, 1)
  )");
  // The two halves add up to one second; the callback between them takes no time.
  EXPECT_DOUBLE_EQ(Eval<double>("duration"), 1.0);
  // One frame more than the 30 that a second needs, so rounding in the summed frame times cannot
  // leave the end just out of reach.
  Frames(31);
  // The callback sees 100 exactly, so the first tween has set its end value before the sequence
  // moves on.
  EXPECT_EQ(Eval<std::vector<std::string>>("log"), (std::vector<std::string>{"half 100", "done"}));
  EXPECT_EQ(Eval<double>("last"), 1.0);
  // The tween whose setter raised an error is stopped, and the error goes to the log.
  EXPECT_FALSE(Eval<bool>("failing.isActive"));
  ASSERT_FALSE(Exceptions().empty());
  EXPECT_NE(Exceptions()[0].condition.find("setter failed"), std::string::npos);
  // Without a transform the call is refused at once, before any tween is made.
  EXPECT_EQ(ErrorOf("Engine.Tweening.Tweens.LocalMove(nil, {x = 1}, 1)"),
            "bad argument #1 to 'Engine.Tweening.Tweens.LocalMove' (Engine.Transform expected, got nil)");
  // InQuad squares its input: 0.5 times 0.5 is 0.25.
  EXPECT_NEAR(Eval<double>("Engine.Tweening.Tweens.Evaluate(Engine.Tweening.Ease.InQuad, 0.5)"), 0.25, 1e-6);
}

}  // namespace
}  // namespace tilehaven
