// The UI, text and audio utilities from Lua: names, members, defaults and argument errors.
#include <gtest/gtest.h>

#include "lua_fixture.h"
#include "platform/services/app_paths.h"
#include "support/test_paths.h"

namespace tilehaven {
namespace {

// Calls the audio, text, easing, vector, chart and camera utilities from Lua and checks their
// results, their defaults and the messages for wrong arguments. SetUp points the application's
// paths at a temporary folder before any script runs. Scripts store plain values in globals, and
// Eval compares them afterwards.
class UtilitiesBindingTest : public test::ShellLuaTest {
 protected:
  void SetUp() override {
    ShellLuaTest::SetUp();
    AppPaths::Set({folder.path() / "data", folder.path() / "builtin", folder.path() / "cache"});
  }
  test::TemporaryFolder folder;
};

TEST_F(UtilitiesBindingTest, AudioPlayerChannelsShareTheirRememberedVolumeAndReportChanges) {
  Run(R"(
    local function hundredths(v) return math.floor(v * 100 + 0.5) end
    changes = {}
    AudioPlayer.onVolumeChange = function(v) changes[#changes + 1] = hundredths(v) end
    local first = AudioPlayer.New('sfx', false)
    before = hundredths(first.Volume)
    first.Volume = 0.2
    local second = AudioPlayer.New('sfx', true)
    after = hundredths(second.Volume)
    looping = second.audioSource.loop and not first.audioSource.loop
    name = second.name
    first:Destroy()
    callback = AudioPlayer.onVolumeChange ~= nil
  )");
  // A name with no remembered volume starts at 0.5. The script rounds to whole hundredths, so a
  // small floating-point error does not matter.
  EXPECT_EQ(Eval<int>("before"), 50);
  // The second player has the same name and is created after the change, so it starts from the
  // remembered 0.2.
  EXPECT_EQ(Eval<int>("after"), 20);
  EXPECT_TRUE(Eval<bool>("looping"));
  EXPECT_EQ(Eval<std::string>("name"), "sfx");
  // Only the assignment reports a change; creating either player does not, although the callback
  // was already set.
  EXPECT_EQ(Eval<std::vector<int>>("changes"), std::vector<int>{20});
  EXPECT_TRUE(Eval<bool>("callback"));
  // The constructor needs the loop flag as well as the name.
  EXPECT_EQ(ErrorOf("AudioPlayer.New('x')"), "invalid arguments to ctor method: AudioPlayer.New");
  EXPECT_EQ(ErrorOf("AudioPlayer.New('x', true):Play()"), "no overload for method takes '0' arguments");
}

TEST_F(UtilitiesBindingTest, TheStaticToolsAndTheTwoAddedOperationsAreReachable) {
  Run(R"(
    replaced = StringTool.Replase('ws://a/hzmj', 'hzmj', 'gbmj')
    angle = Vector2Tool.SignedAngle({x = 1, y = 0}, {x = 0, y = -1})
    bounce = EasingTool.Get(Engine.Ease.OutBounce, 0.5)
    byNumber = EasingTool.Get(12, 0.5)
    sine = Engine.Ease.InOutSine:ToInt()
    chinese = TextExpansions.IsContainChinese('abc中')
    local root = Engine.SceneObject.New('root')
    local child = Engine.SceneObject.New('child', root.transform)
    root:SetLayer(5)
    layers = root.layer + child.layer
    instances = StringTool.New() ~= nil and EasingTool.New() ~= nil and Vector2Tool.New() ~= nil
  )");
  EXPECT_EQ(Eval<std::string>("replaced"), "ws://a/gbmj");
  // Turning from +x to -y is a clockwise quarter turn, which counts as negative.
  EXPECT_FLOAT_EQ(Eval<float>("angle"), -90);
  // At 0.5 the curve is in its second arc: 7.5625 * (0.5 - 1.5 / 2.75)^2 + 0.75 = 0.765625.
  EXPECT_FLOAT_EQ(Eval<float>("bounce"), 0.765625f);
  // A plain number is accepted in place of the enumeration value, and 12 gives the same result as
  // OutBounce.
  EXPECT_FLOAT_EQ(Eval<float>("byNumber"), 0.765625f);
  EXPECT_EQ(Eval<int>("sine"), 30);
  EXPECT_TRUE(Eval<bool>("chinese"));
  // 5 + 5: setting the layer on the root reaches its child too.
  EXPECT_EQ(Eval<int>("layers"), 10);
  EXPECT_TRUE(Eval<bool>("instances"));
  EXPECT_EQ(ErrorOf("StringTool.Replase('abc', '', 'x')"), "StringTool.Replase: the text to replace is empty");
}

TEST_F(UtilitiesBindingTest, ChartToolTakesItsDefaultsAndCamerasTheirScreenPart) {
  Run(R"(
    local object = Engine.SceneObject.New('chart')
    local chart = object:AddComponent('Engine.Chart.LineChart')
    local first = ChartTool.AddLineSerie(chart)
    local second = ChartTool.AddLineSerie(chart, 'price', false, true)
    first:AddYData(3)
    names = chart:GetSerie(0).serieName .. ',' .. chart:GetSerie(1).serieName
    shown = tostring(first.show) .. ',' .. tostring(second.show)
    count = first.dataCount
    local tooltip = ChartTool.GetOrAddTooltipComponent(chart)
    tooltip.formatter = '{a}'
    sameTooltip = ChartTool.GetOrAddTooltipComponent(chart).formatter == '{a}'
    local camera = Engine.SceneObject.New('camera'):AddComponent('Engine.Camera')
    camera.rect = {x = 0.5, y = 0, width = 0.5, height = 1}
    cameraLeft = camera.pixelRect.x
  )");
  // The serie added later sits at index 0 and pushes the default-named one to index 1.
  EXPECT_EQ(Eval<std::string>("names"), "price,serie0");
  EXPECT_EQ(Eval<std::string>("shown"), "true,false");
  // The variable first still reaches its own serie after that serie has moved to index 1.
  EXPECT_EQ(Eval<int>("count"), 1);
  // The formatter set through the first result is visible through the second, so the call found
  // the existing component.
  EXPECT_TRUE(Eval<bool>("sameTooltip"));
  // Half of the screen's width is 640 pixels, so the test screen is 1280 wide.
  EXPECT_EQ(Eval<int>("cameraLeft"), 640);
  // The argument is a chart, but not of the kind that AddLineSerie accepts.
  EXPECT_EQ(ErrorOf("ChartTool.AddLineSerie(Engine.SceneObject.New('x'):AddComponent('Engine.Chart.CandlestickChart'))"),
            "invalid arguments to method: ChartTool.AddLineSerie");
}

}  // namespace
}  // namespace tilehaven
