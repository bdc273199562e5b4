// The start-up panel's tip rotation: a random tip of the list every tip_refresh_frequency
// seconds while the panel is enabled, under the manual clock at 30 frames per second.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panel_fixture.h"
#include "platform/engine.h"
#include "startup/StartUpPanel.h"

namespace startup_test {
namespace {

// The template starts its own rotation as soon as it is built; tests that need a known list and
// interval restart it through Rotate().
class TipRotationTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel = &Build<StartUpPanel>("StartUp/StartUpPanel");
  }
  // Restarts the rotation with these tips: it runs from enabling on.
  void Rotate(std::vector<std::string> tips, float every) {
    // Disabling ends the rotation already running. The list and the interval are changed while it
    // is stopped, so the one started by enabling uses the new values from its first tip.
    panel->SetEnabled(false);
    panel->text_tip->text = "正在加载...";
    panel->tip_contents = std::move(tips);
    panel->tip_refresh_frequency = every;
    panel->SetEnabled(true);
  }
  StartUpPanel* panel = nullptr;
};

TEST_F(TipRotationTest, TheTemplateListsTipsAndShowsOneAtOnce) {
  ASSERT_FALSE(panel->tip_contents.empty());
  EXPECT_EQ(panel->tip_refresh_frequency, 2.0f);
  std::set<std::string> tips(panel->tip_contents.begin(), panel->tip_contents.end());
  // The tip is picked at random, so the test can only check that the text shown is one of the
  // list.
  EXPECT_TRUE(tips.count(panel->text_tip->text)) << panel->text_tip->text;
}

TEST_F(TipRotationTest, TipsChangeNoFasterThanTheFrequencyAndEveryTipComesUp) {
  Rotate({"a", "b", "c"}, 0.5f);
  std::set<std::string> seen{panel->text_tip->text};
  // No frame has run since Rotate(), so the first tip must have been set by enabling the panel.
  ASSERT_TRUE(seen.count("a") || seen.count("b") || seen.count("c"));
  std::string shown = panel->text_tip->text;
  int lastChange = 0;
  // 900 frames are 30 seconds, or about 60 picks at 0.5 seconds each, enough for all three tips to
  // turn up.
  for (int frame = 1; frame <= 900; ++frame) {
    Frames(1);
    if (panel->text_tip->text == shown) continue;
    // 0.5 seconds are 15 frames. Only a lower bound is checked, because a random pick may repeat
    // the tip already shown and then no change is seen.
    EXPECT_GE(frame - lastChange, 15) << "a change at frame " << frame << " came too soon after frame " << lastChange;
    lastChange = frame;
    shown = panel->text_tip->text;
    seen.insert(shown);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
}

// The placeholder set by Rotate() must survive, and the task must finish rather than keep waking
// up with nothing to show.
TEST_F(TipRotationTest, AnEmptyListShowsNothingAndEndsTheRotation) {
  Rotate({}, 0.5f);
  Frames(60);
  EXPECT_EQ(panel->text_tip->text, "正在加载...");
  EXPECT_EQ(engine->runningTaskCount(), 0u);
}

TEST_F(TipRotationTest, DisablingThePanelStopsTheRotation) {
  Rotate({"a", "b", "c", "d", "e", "f"}, 0.1f);
  panel->SetEnabled(false);
  // This text is in no tip list, so a rotation still running would give itself away: at 0.1
  // seconds, or 3 frames, per tip it would overwrite the text many times within the 120 frames.
  panel->text_tip->text = "frozen";
  Frames(120);
  EXPECT_EQ(panel->text_tip->text, "frozen");
  EXPECT_EQ(engine->runningTaskCount(), 0u);
}

}  // namespace
}  // namespace startup_test
