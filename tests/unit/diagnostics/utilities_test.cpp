// The small UI and text helpers: the ellipsis rule on real text layout, layers, replacement,
// signed angles and the 31 easing curves against the standard equations' values.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "diagnostics/AnimatorEventListener.h"
#include "diagnostics/ChartTool.h"
#include "diagnostics/EasingTool.h"
#include "diagnostics/SceneObjectExtensions.h"
#include "diagnostics/StringTool.h"
#include "diagnostics/TextExpansions.h"
#include "diagnostics/UIPolygon.h"
#include "diagnostics/UITool.h"
#include "diagnostics/Vector2Tool.h"
#include "diagnostics/diagnostics_component_types.h"
#include "platform/camera.h"
#include "platform/physics/collider_2d.h"
#include "platform/scene_object.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/polygon_area.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_component_types.h"
#include "support/engine_fixture.h"

namespace {

using tilehaven::SceneObject;

// Adds a label of known width to the engine fixture, so that the ellipsis results can be worked
// out by hand from character widths. The other tests build their own objects.
class UtilitiesTest : public tilehaven::test::EngineTest {
 protected:
  // A one-line label `width` pixels wide at font size 20: a Latin character takes 10 pixels,
  // a Chinese one 20.
  tilehaven::Text& Label(float width) {
    SceneObject& object = SceneObject::Create("label");
    object.AddComponent<tilehaven::RectTransform>().sizeDelta = {width, 24};
    auto& text = object.AddComponent<tilehaven::Text>();
    text.fontSize = 20;
    return text;
  }
};

TEST_F(UtilitiesTest, SetTextWithEllipsisShortensToWhatTheRectangleShows) {
  // A width in pixels, the text to set, and the text the label should then hold. Outer white space
  // is trimmed first. If n characters fit and the first n - 1 contain Chinese, n are kept;
  // otherwise n - 1 are kept, and the dots follow. For "abcdefghi一二" in 100 pixels, nine Latin
  // letters take 90 and the next character needs 20, so n is 9 and eight letters remain.
  struct Case {
    float width;
    const char* value;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {200, "  fits easily \t", "fits easily"},
      {100, "abcdefghijklmnop", "abcdefghi..."},                       // 10 visible: Latin gives one more up
      {200, "一二三四五六七八九十甲乙丙", "一二三四五六七八九十..."},  // 10 visible: Chinese keeps them all
      {100, "ab一二三四五六七", "ab一二三四..."},                      // 6 visible; the first 5 hold Chinese
      {100, "abcdefghi一二", "abcdefgh..."},                           // 9 visible; Chinese only beyond them
      {10, "abcdefghijklmnop", "..."},                                 // 1 visible
      {5, "abcdefghijklmnop", "abcdefghijklmnop"},                     // nothing fits: 0 visible means whole
      {100, "", ""},
  };
  for (const Case& c : cases) {
    // A new label for each case, so no earlier text or layout can affect the measurement.
    tilehaven::Text& label = Label(c.width);
    TextExpansions::SetTextWithEllipsis(label, std::string(c.value));
    EXPECT_EQ(label.text, c.shown) << c.value << " in " << c.width;
  }
  tilehaven::Text& label = Label(100);
  label.text = "old";
  // A missing value clears the old text instead of leaving it in place.
  TextExpansions::SetTextWithEllipsis(label, std::nullopt);
  EXPECT_EQ(label.text, "");
}

TEST_F(UtilitiesTest, IsContainChineseTakesTheIdeographsFromU4E00ToU9FA5) {
  EXPECT_TRUE(TextExpansions::IsContainChinese("abc中"));
  EXPECT_TRUE(TextExpansions::IsContainChinese("\u4E00"));
  EXPECT_TRUE(TextExpansions::IsContainChinese("\u9FA5"));
  // One past the last accepted character, which shows that the upper bound is inclusive and exact.
  EXPECT_FALSE(TextExpansions::IsContainChinese("\u9FA6"));
  // Japanese kana and full-width punctuation lie outside the range, so text holding just these
  // does not count as Chinese.
  EXPECT_FALSE(TextExpansions::IsContainChinese("かな、。"));
  EXPECT_FALSE(TextExpansions::IsContainChinese(""));
}

TEST_F(UtilitiesTest, SetLayerReachesActiveDescendantsOnly) {
  SceneObject& root = SceneObject::Create("root");
  SceneObject& shown = SceneObject::Create("shown", &root.transform());
  SceneObject& grandchild = SceneObject::Create("grandchild", &shown.transform());
  SceneObject& hidden = SceneObject::Create("hidden", &root.transform());
  SceneObject& underHidden = SceneObject::Create("underHidden", &hidden.transform());
  // Hides the whole branch: underHidden is active itself, but the walk stops at its inactive
  // parent.
  hidden.SetActive(false);
  SceneObjectExtensions::SetLayer(root, 5);
  EXPECT_EQ(root.layer(), 5);
  EXPECT_EQ(shown.layer(), 5);
  EXPECT_EQ(grandchild.layer(), 5);
  // Both objects keep 0, the layer they were created with.
  EXPECT_EQ(hidden.layer(), 0);
  EXPECT_EQ(underHidden.layer(), 0);
}

TEST_F(UtilitiesTest, ReplaseReplacesEveryExactOccurrence) {
  EXPECT_EQ(StringTool::Replase("a-b-c", "-", "+"), "a+b+c");
  // The search runs from the left without overlap: the first two letters become "b" and the third
  // has no partner, giving "ba".
  EXPECT_EQ(StringTool::Replase("aaa", "aa", "b"), "ba");
  EXPECT_EQ(StringTool::Replase("Abc abc", "abc", "x"), "Abc x");
  EXPECT_EQ(StringTool::Replase("红中红中", "红中", ""), "");
  EXPECT_EQ(StringTool::Replase("none", "x", "y"), "none");
  // An empty search text would match at every position, so it is refused with an exception.
  EXPECT_THROW(StringTool::Replase("abc", "", "y"), std::invalid_argument);
}

TEST_F(UtilitiesTest, SignedAngleIsPositiveCounterClockwise) {
  EXPECT_FLOAT_EQ(Vector2Tool::SignedAngle({1, 0}, {0, 1}), 90);
  EXPECT_FLOAT_EQ(Vector2Tool::SignedAngle({1, 0}, {0, -1}), -90);
  // The first vector points to 90 degrees and the second to 225, so the turn is 135. The lengths 2
  // and 1.41 do not matter.
  EXPECT_NEAR(Vector2Tool::SignedAngle({0, 2}, {-1, -1}), 135, 1e-4);
  // Opposite vectors could give either sign; the result is fixed at +180.
  EXPECT_FLOAT_EQ(Vector2Tool::SignedAngle({1, 0}, {-3, 0}), 180);
  EXPECT_FLOAT_EQ(Vector2Tool::SignedAngle({1, 1}, {2, 2}), 0);
  // A zero vector has no direction, and the result is 0 rather than NaN.
  EXPECT_FLOAT_EQ(Vector2Tool::SignedAngle({0, 0}, {1, 0}), 0);
}

// Values of Penner's original equations (b = 0, c = 1, d = 1) at 0, 0.25, 0.5, 0.75 and 1.
TEST_F(UtilitiesTest, TheThirtyOneEasingKindsFollowTheStandardEquations) {
  struct Curve {
    const char* name;
    std::array<double, 5> values;
  };
  // A row's index is the numeric value of its easing kind, so the rows must stay in enum order. A
  // new kind needs a row at its own number.
  const std::array<Curve, tilehaven::kEaseCount> curves = {{
      {"Linear", {0, 0.25, 0.5, 0.75, 1}},
      {"InBack", {0, -0.06413656, -0.0876975, 0.1825903, 1}},
      {"InBounce", {0, 0.02734375, 0.234375, 0.5273438, 1}},
      {"InCirc", {0, 0.03175416, 0.1339746, 0.3385622, 1}},
      {"InCubic", {0, 0.015625, 0.125, 0.421875, 1}},
      {"InElastic", {0, -0.005524272, -0.015625, 0.08838835, 1}},
      {"InExpo", {0, 0.005524272, 0.03125, 0.1767767, 1}},
      {"InQuad", {0, 0.0625, 0.25, 0.5625, 1}},
      {"InQuart", {0, 0.00390625, 0.0625, 0.3164062, 1}},
      {"InQuint", {0, 0.0009765625, 0.03125, 0.2373047, 1}},
      {"InSine", {0, 0.07612047, 0.2928932, 0.6173166, 1}},
      {"OutBack", {0, 0.8174097, 1.087697, 1.064137, 1}},
      {"OutBounce", {0, 0.4726562, 0.765625, 0.9726562, 1}},
      {"OutCirc", {0, 0.6614378, 0.8660254, 0.9682458, 1}},
      {"OutCubic", {0, 0.578125, 0.875, 0.984375, 1}},
      {"OutElastic", {0, 0.9116117, 1.015625, 1.005524, 1}},
      {"OutExpo", {0, 0.8232233, 0.96875, 0.9944757, 1}},
      {"OutQuad", {0, 0.4375, 0.75, 0.9375, 1}},
      {"OutQuart", {0, 0.6835938, 0.9375, 0.9960938, 1}},
      {"OutQuint", {0, 0.7626953, 0.96875, 0.9990234, 1}},
      {"OutSine", {0, 0.3826834, 0.7071068, 0.9238795, 1}},
      {"InOutBack", {0, -0.09968184, 0.5, 1.099682, 1}},
      {"InOutBounce", {0, 0.1171875, 0.5, 0.8828125, 1}},
      {"InOutCirc", {0, 0.0669873, 0.5, 0.9330127, 1}},
      {"InOutCubic", {0, 0.0625, 0.5, 0.9375, 1}},
      {"InOutElastic", {0, 0.01196944, 0.5, 0.9880306, 1}},
      {"InOutExpo", {0, 0.015625, 0.5, 0.984375, 1}},
      {"InOutQuad", {0, 0.125, 0.5, 0.875, 1}},
      {"InOutQuart", {0, 0.03125, 0.5, 0.96875, 1}},
      {"InOutQuint", {0, 0.015625, 0.5, 0.984375, 1}},
      {"InOutSine", {0, 0.1464466, 0.5, 0.8535534, 1}},
  }};
  for (int number = 0; number < tilehaven::kEaseCount; ++number) {
    auto ease = static_cast<tilehaven::Ease>(number);
    // Checked before the values, so a shifted row shows up as a wrong name and not just as odd
    // numbers.
    EXPECT_EQ(tilehaven::EaseName(ease), curves[number].name) << number;
    for (int i = 0; i < 5; ++i) {
      // The sample times are quarters, which float holds exactly. The tolerance covers float
      // arithmetic and the rounding of the table's values.
      EXPECT_NEAR(EasingTool::Get(ease, static_cast<float>(i) / 4), curves[number].values[i], 2e-6)
          << curves[number].name << " at " << i / 4.0;
    }
  }
  // The loop reaches the kinds by number alone, so these lines tie enumerators to numbers. Linear
  // is 0, and three groups of ten follow, starting at 1, 11 and 21.
  EXPECT_EQ(static_cast<int>(tilehaven::Ease::InBack), 1);
  EXPECT_EQ(static_cast<int>(tilehaven::Ease::OutBack), 11);
  EXPECT_EQ(static_cast<int>(tilehaven::Ease::InOutSine), 30);
}

}  // namespace

namespace {

TEST_F(UtilitiesTest, AnAnimatorEventReachesWhatTheTemplateBoundToTheListener) {
  // Both sets of types go into the global factory before the template is built, because the
  // template names its components by type.
  tilehaven::RegisterPlatformComponentTypes(tilehaven::ComponentFactory::Global());
  RegisterDiagnosticsComponentTypes(tilehaven::ComponentFactory::Global());
  // The listener on the root refers to the Text of "Label", which appears later in the same
  // template, so references have to be resolved after the children exist.
  tilehaven::InstantiateResult built = tilehaven::InstantiateTemplate(R"({"format": 1, "root": {"name": "Hero", "components": [
    {"type": "RectTransform"},
    {"type": "AnimatorEventListener", "fields": {"animatorEvent": [{"target": {"ref": "Label", "component": "Text"}, "method": "SetText"}]}}
  ], "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}})",
                                                                      nullptr, "Hero.json");
  ASSERT_TRUE(built.ok()) << built.error;
  auto* listener = built.root->GetComponent<AnimatorEventListener>();
  std::vector<std::string> heard;
  // A listener added in code sits beside the binding from the template; the one call below has to
  // reach both.
  listener->animatorEvent.AddListener([&heard](const std::string& name) { heard.push_back(name); });
  // Looks the method up by its text name, so renaming its registration would break callers the
  // compiler cannot see.
  const tilehaven::MethodEntry* method = tilehaven::ComponentFactory::Global().FindMethod("AnimatorEventListener", "OnAnimatorEvent");
  ASSERT_NE(method, nullptr) << "animation clips call it by name";
  method->call(*listener, tilehaven::MethodArgument(std::string("attack_hit")));
  EXPECT_EQ(built.root->transform().Find("Label")->sceneObject().GetComponent<tilehaven::Text>()->text, "attack_hit");
  // Exactly one element, so the event was raised once.
  EXPECT_EQ(heard, std::vector<std::string>{"attack_hit"});
}

TEST_F(UtilitiesTest, ScreenPointToCanvasPointGoesThroughTheCameraIntoTheRectangle) {
  SceneObject& panel = SceneObject::Create("panel");
  auto& rect = panel.AddComponent<tilehaven::RectTransform>();
  rect.sizeDelta = {200, 100};  // centred on the 1280x720 screen
  // The result is measured from the rectangle's centre at (640, 360): 740 - 640 = 100 and 410 -
  // 360 = 50. With no camera, screen and canvas positions are the same.
  EXPECT_EQ(UITool::ScreenPointToCanvasPoint(rect, {740, 410}, nullptr), (tilehaven::Vector2{100, 50}));
  auto& camera = SceneObject::Create("camera").AddComponent<tilehaven::Camera>();
  camera.rect = {0.5f, 0, 0.5f, 1};  // the right half of the screen shows the whole canvas
  // The view covers x from 640 to 1280, so 960 is its middle and maps to the canvas centre.
  EXPECT_EQ(UITool::ScreenPointToCanvasPoint(rect, {960, 360}, &camera), (tilehaven::Vector2{0, 0}));
  // In x, (1010 - 640) / 640 * 1280 = 740, which is 100 right of the centre. In y the view has
  // full height, so 385 - 360 stays 25.
  EXPECT_EQ(UITool::ScreenPointToCanvasPoint(rect, {1010, 385}, &camera), (tilehaven::Vector2{100, 25})) << "only x is stretched";
  // A view of zero width would mean dividing by zero when the point is mapped.
  camera.rect = {0, 0, 0, 1};
  EXPECT_EQ(UITool::ScreenPointToCanvasPoint(rect, {740, 410}, &camera), (tilehaven::Vector2{0, 0})) << "no area: (0, 0)";
  // With a scale of 0 in x the transform has no inverse, so no local point can be worked out.
  rect.transform().localScale = {0, 1, 1};
  EXPECT_EQ(UITool::ScreenPointToCanvasPoint(rect, {740, 410}, nullptr), (tilehaven::Vector2{0, 0})) << "scaled to nothing";
}

TEST_F(UtilitiesTest, ChartToolAddsSeriesAndTheChartPlotsThemIntoItsText) {
  SceneObject& object = SceneObject::Create("kline");
  object.AddComponent<tilehaven::RectTransform>();
  auto& label = object.AddComponent<tilehaven::Text>();
  auto& chart = object.AddComponent<tilehaven::CandlestickChart>();
  // Five rows over the shown values 0 to 4 give one row per unit, which makes the expected picture
  // easy to follow.
  chart.plotRows = 5;
  std::shared_ptr<tilehaven::Serie> candles = ChartTool::AddCandlestickSerie(chart, std::string("K"), true, false);
  // The last two arguments are whether the series is shown and whether it goes to the head.
  // Without a name, this second series becomes "serie1" although it now stands first.
  std::shared_ptr<tilehaven::Serie> hidden = ChartTool::AddCandlestickSerie(chart, std::nullopt, false, true);
  EXPECT_EQ(chart.series.front(), hidden) << "added at the head";
  EXPECT_EQ(hidden->serieName, "serie1");
  // The values are open, close, lowest and highest: this candle rises from 1 to 3 within 0 to 4.
  candles->AddCandlestickData(1, 3, 0, 4);         // rising
  candles->AddCandlestickData(3, 2, 1, 4);         // falling
  // If this value counted, the scale would reach 100 and flatten the two visible candles.
  hidden->AddCandlestickData(100, 100, 100, 100);  // not shown: no part of the scale
  // The second call has to return the component the first one added, not a further one.
  EXPECT_EQ(ChartTool::GetOrAddTooltipComponent(chart), ChartTool::GetOrAddTooltipComponent(chart));
  // The chart writes its text during a frame, so one must pass before the label is read.
  Frames(1);
  // Rows run from 4 down to 0, with # for a rising body, = for a falling one and | for the thin
  // line. At 1 the first candle still has its body while the second has just its line; at 0 the
  // second has nothing. The last line carries the name of the shown series.
  EXPECT_EQ(label.text, "||\n#=\n#=\n#|\n| \n| K");
}

}  // namespace

namespace {

TEST_F(UtilitiesTest, UIPolygonIsHitOnlyInsideThePolygonAndThroughTheCanvasCamera) {
  SceneObject& root = SceneObject::Create("Canvas");
  root.AddComponent<tilehaven::RectTransform>();
  auto& canvas = root.AddComponent<tilehaven::Canvas>();
  SceneObject& shape = SceneObject::Create("Shape", &root.transform());
  shape.AddComponent<tilehaven::RectTransform>().sizeDelta = {200, 200};  // centred at (640, 360)
  auto& polygon = shape.AddComponent<UIPolygon>();
  // The rectangle already covers this point, so a hit would mean that the polygon was not
  // consulted.
  EXPECT_FALSE(polygon.HitTest({640, 360})) << "no polygon: nothing hits";
  // The points are relative to the shape's centre, so on screen the triangle has corners (540,
  // 260), (740, 260) and (640, 460).
  shape.AddComponent<tilehaven::PolygonCollider2D>().points = {{-100, -100}, {100, -100}, {0, 100}};
  struct Case {
    tilehaven::Vector2 screen;
    bool hit;
  };
  // The triangle's half width at local height y is (100 - y) / 2. The point (730, 270) is local
  // (90, -90), where the half width is 95, so it hits. The point (545, 455) is local (-95, 95),
  // where it is 2.5, so it misses although it lies inside the rectangle.
  for (const Case& c : std::vector<Case>{{{640, 360}, true}, {{545, 455}, false}, {{730, 270}, true}, {{735, 450}, false}}) {
    EXPECT_EQ(polygon.HitTest(c.screen), c.hit) << c.screen.x << "," << c.screen.y;
  }
  auto& camera = SceneObject::Create("camera").AddComponent<tilehaven::Camera>();
  camera.rect = {0.5f, 0, 0.5f, 1};
  // The canvas is given a handle to the camera, and from here on screen points pass through the
  // camera's view before the polygon test.
  canvas.worldCamera = camera.handle<tilehaven::Camera>();
  EXPECT_TRUE(polygon.HitTest({960, 360})) << "the camera shows the canvas in the right half";
  // The same point hit before the camera was set. It is now the left edge of the view and maps to
  // canvas x 0, far left of the triangle.
  EXPECT_FALSE(polygon.HitTest({640, 360}));
}

}  // namespace
