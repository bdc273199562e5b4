// The start-up panel: progress pulled from a readiness request and the bar moving towards it
// under the manual clock (30 frames per second, so 0.01 of the bar per frame), its overlays
// and labels, and the template's button bindings.
#include <gtest/gtest.h>

#include <memory>

#include "panel_fixture.h"
#include "platform/services/application.h"
#include "platform/ui/pointer.h"
#include "platform/ui/slider.h"
#include "resources/requests/ReadyResRequest.h"
#include "startup/AppConfig.h"
#include "startup/StartUpPanel.h"

namespace startup_test {
namespace {

using OrvoABManager::ReadyResRequest;

// The request is created here but not given to the panel; a test does that with UpdateProgress()
// and then plays the part of the loader by calling SetProgress() and Completed().
class StartUpPanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel = &Build<StartUpPanel>("StartUp/StartUpPanel");
    request = std::make_shared<ReadyResRequest>();
  }
  float Bar() const { return panel->slider_progress->value(); }
  // Frames until the bar is full; none within `limit`.
  int FramesUntilFull(int limit) {
    // Counting starts at 1, so the result is the number of frames run, and at least one frame
    // passes before the bar is looked at. A result of -1 means the bar never filled.
    for (int frame = 1; frame <= limit; ++frame) {
      Frames(1);
      if (panel->isProgressFinsh()) return frame;
    }
    return -1;
  }

  StartUpPanel* panel = nullptr;
  std::shared_ptr<ReadyResRequest> request;
};

TEST_F(StartUpPanelTest, StartsWithTheOverlaysHiddenAndTheSizeLabelsEmpty) {
  EXPECT_FALSE(panel->errorObj->activeSelf());
  EXPECT_FALSE(panel->forceUpdatePanel->activeSelf());
  EXPECT_FALSE(panel->updateResPanel->activeSelf());
  EXPECT_EQ(panel->text_speed->text, "");
  EXPECT_EQ(panel->text_size_percent->text, "");
  EXPECT_EQ(Bar(), 0.0f);
}

TEST_F(StartUpPanelTest, TheTemplateNamesItsLoadingTipsAsABuiltInTextResource) {
  ASSERT_NE(panel->loading_tips, nullptr);
  EXPECT_EQ(panel->loading_tips->name(), "LoadingTips");
  // The template is instantiated directly because Build() throws on a failed template, while this
  // test wants to read the error. It has to name the component, the field and the missing
  // resource.
  const char* wrong = R"({"format": 1, "root": {"name": "P", "components": [
      {"type": "StartUpPanel", "fields": {"loading_tips": "StartUp/NoSuchTips"}}]}})";
  tilehaven::InstantiateResult built = tilehaven::InstantiateTemplate(wrong, &canvas->transform(), "Wrong");
  EXPECT_FALSE(built.ok());
  EXPECT_NE(built.error.find("StartUpPanel.loading_tips names \"StartUp/NoSuchTips\", which is no built-in text resource"),
            std::string::npos)
      << built.error;
}

// The target is pulled from the request every frame, and the bar follows in steps of 0.01. It may
// end up to one step beyond the target; the extra 0.0001 in the bound allows for float rounding.
TEST_F(StartUpPanelTest, TheBarFollowsARunningRequestAtThreeTenthsPerSecondAndNeverPassesItByMoreThanAStep) {
  panel->UpdateProgress(request);
  request->SetProgress(0.2f);
  // The bar needs about 20 frames to reach 0.2, so the other 20 show that it stays there.
  Frames(40);  // 0.4 of the bar's worth of time: it stops at the target
  EXPECT_GE(Bar(), 0.2f);
  EXPECT_LT(Bar(), 0.2f + 0.0101f);
  EXPECT_EQ(panel->targetValue, 0.2f);
  EXPECT_FALSE(panel->isProgressFinsh());

  request->Completed();  // done at once: the target jumps to 1, the bar still moves smoothly
  // About 0.8 of the bar is left, which is 80 frames at 0.01 each. The margin of two covers the
  // possible extra step and rounding.
  int frames = FramesUntilFull(200);
  EXPECT_GE(frames, 78);
  EXPECT_LE(frames, 82);
  EXPECT_EQ(panel->readyRes, nullptr) << "a finished request is dropped";
  EXPECT_EQ(panel->text_progress->text, "100%");
}

TEST_F(StartUpPanelTest, AFullBarFromZeroTakesAboutThreeAndAThirdSeconds) {
  panel->UpdateProgress(request);
  request->Completed();
  // 1 / 0.01 gives 100 frames, or 3.33 seconds at 30 frames per second.
  int frames = FramesUntilFull(400);
  EXPECT_GE(frames, 99);
  EXPECT_LE(frames, 102);
}

// A failed request also reports progress 1, so a panel that went on copying the progress would
// show a full bar after an error. The target has to stay at the last value seen while the work was
// running, here 0.4.
TEST_F(StartUpPanelTest, AFailedRequestLeavesTheTargetWhereTheWorkStoppedAndANewOneFillsTheBar) {
  panel->UpdateProgress(request);
  request->SetProgress(0.4f);
  // The panel has to run a frame to pull 0.4 before the request fails. The bar itself is then only
  // at about 0.02 and goes on to 0.4 afterwards.
  Frames(2);
  request->Completed("准备资源失败,下载出错:HTTP/1.1 500 Internal Server Error");
  ASSERT_EQ(request->progress(), 1.0f) << "a completed request reports 1, even when it failed";
  // Reaching 0.4 takes about 40 frames, so 200 leave ample time for a wrong target to fill the
  // bar.
  EXPECT_EQ(FramesUntilFull(200), -1);
  EXPECT_EQ(panel->targetValue, 0.4f);
  EXPECT_NEAR(Bar(), 0.4f, 0.0101f);
  EXPECT_EQ(panel->readyRes, nullptr);

  // The new request starts at progress 0, below the bar. The bar waits where it is until the
  // target passes it.
  auto retry = std::make_shared<ReadyResRequest>();
  panel->UpdateProgress(retry);
  Frames(3);
  EXPECT_NEAR(Bar(), 0.4f, 0.0101f) << "the bar never moves down by itself";
  retry->Completed();
  EXPECT_GT(FramesUntilFull(200), 0);
}

// Without the gradient the bar takes the target in a single frame, and it also goes down, which it
// does not do with the gradient on. Both values are exact in binary, so they can be compared with
// EXPECT_EQ.
TEST_F(StartUpPanelTest, WithoutGradientTheBarJumpsToTheTarget) {
  panel->ProgresGradient = false;
  panel->UpdateProgress(0.75f);
  Frames(1);
  EXPECT_EQ(Bar(), 0.75f);
  panel->UpdateProgress(0.25f);
  Frames(1);
  EXPECT_EQ(Bar(), 0.25f);
}

TEST_F(StartUpPanelTest, TheProgressLabelShowsWholePercentsTruncated) {
  // 0.999 is 99.9 percent and is cut to 99, so the label does not say 100% before the bar is full.
  for (auto [value, shown] : {std::pair{0.999f, "99%"}, {1.0f, "100%"}, {0.0f, "0%"}, {0.5f, "50%"}}) {
    panel->OnSliderProgressValueChange(value);
    EXPECT_EQ(panel->text_progress->text, shown) << value;
  }
}

TEST_F(StartUpPanelTest, TheErrorPanelShowsItsTextsAndItsButtonsRetryOrQuit) {
  panel->ShowErrorTip("提示", "检测资源版本失败,请检查网络后重试!");
  Frames(1);
  EXPECT_TRUE(panel->ErrorPanel()->activeSelf());
  EXPECT_EQ(TextOf(*panel, "errorObj/text_title"), "提示");
  EXPECT_EQ(TextOf(*panel, "errorObj/text_content"), "检测资源版本失败,请检查网络后重试!");

  tilehaven::Pointer::Click(Child(*panel, "errorObj/btn_retry"));
  EXPECT_FALSE(panel->ErrorPanel()->activeSelf());
  EXPECT_FALSE(tilehaven::Application::quitRequested());

  // Retry has hidden the panel, and a press on a hidden button does nothing, so the panel must be
  // shown again before the exit button is tried.
  panel->ShowErrorTip("提示", "again");
  tilehaven::Pointer::Click(Child(*panel, "errorObj/btn_exit"));
  EXPECT_EQ(tilehaven::Application::quitRequested(), 0);
}

TEST_F(StartUpPanelTest, TheForcedUpdateButtonRunsTheStoredActionEveryTimeAndThePanelStays) {
  tilehaven::Pointer::Click(Child(*panel, "forceUpdatePanel/btn_update"));  // hidden and no action: nothing
  int runs = 0;
  // The action stays stored after a press and the panel stays open, so a player who returns
  // without having updated can press again: two clicks, two runs.
  panel->ShowForceUpdatePanel([&runs] { ++runs; });
  tilehaven::Pointer::Click(Child(*panel, "forceUpdatePanel/btn_update"));
  tilehaven::Pointer::Click(Child(*panel, "forceUpdatePanel/btn_update"));
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(panel->forceUpdatePanel->activeSelf());
}

TEST_F(StartUpPanelTest, TheResourceUpdateNoticeFillsItsLabelsAndHidesAnEmptyLastDate) {
  AppConfig::app_version = "1.0.0";
  AppConfig::current_res_version = "12";
  panel->ShowResUpdatePanel("2026-12-01", "", "新增血战到底", "3.2MB");
  EXPECT_TRUE(panel->UpdateResPanel()->activeSelf());
  EXPECT_EQ(TextOf(*panel, "updateResPanel/bg/text_update_notice"), "1.0.0.12更新公告");
  EXPECT_EQ(TextOf(*panel, "updateResPanel/bg/text_update_date"), "更新时间:2026-12-01");
  EXPECT_EQ(TextOf(*panel, "updateResPanel/bg/content/Scroll View/Viewport/Content/Text"), "新增血战到底");
  EXPECT_EQ(TextOf(*panel, "updateResPanel/bg/btn_update/Text"), "资源更新(3.2MB)");
  EXPECT_FALSE(Child(*panel, "updateResPanel/bg/content/text_last_update_date").activeSelf());

  // The second call has to show the date label again, as the first one left it hidden.
  panel->ShowResUpdatePanel("2026-12-02", "2026-11-30", "", "1KB");
  EXPECT_TRUE(Child(*panel, "updateResPanel/bg/content/text_last_update_date").activeSelf());
  EXPECT_EQ(TextOf(*panel, "updateResPanel/bg/content/text_last_update_date"), "最后更新日期:2026-11-30");

  tilehaven::Pointer::Click(Child(*panel, "updateResPanel/bg/btn_update"));
  EXPECT_FALSE(panel->UpdateResPanel()->activeSelf());
}

// The label's text is the two sizes joined by "/", so with neither known it is a bare "/" and is
// hidden. One known size is enough to bring it back.
TEST_F(StartUpPanelTest, TheSizeLabelIsShownOnlyWhenAtLeastOneSizeIsKnown) {
  panel->ShowNetworkSpeed("1.5MB/s", "2MB", "10MB");
  EXPECT_EQ(panel->text_speed->text, "1.5MB/s");
  EXPECT_EQ(panel->text_size_percent->text, "2MB/10MB");
  EXPECT_TRUE(panel->text_size_percent->sceneObject().activeSelf());

  panel->ShowNetworkSpeed("", "", "");
  EXPECT_EQ(panel->text_size_percent->text, "/");
  EXPECT_FALSE(panel->text_size_percent->sceneObject().activeSelf());

  panel->ShowNetworkSpeed("", "", "10MB");
  EXPECT_TRUE(panel->text_size_percent->sceneObject().activeSelf());
}

}  // namespace
}  // namespace startup_test
