// Screen rectangles from anchors, pivots, sizes and scales, and from layout groups.
#include <gtest/gtest.h>

#include "platform/ui/content_size_fitter.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/text.h"
#include "ui_fixture.h"

namespace tilehaven {
namespace {

// Builds small canvases, reads screen rectangles back and compares them with numbers worked out by
// hand, with y growing upwards from the screen's lower-left corner. The first tests set anchors,
// pivot, position, size and scale directly, and screenRect() shows such a change at the next read.
// The layout tests put elements in a box at the screen's origin, add a group or a fitter, and call
// Canvas::ForceUpdateCanvases() before they compare. The grid test makes that call again after it
// changes the group's settings.
class RectTransformTest : public test::UiTest {};

struct AnchorCase {
  const char* what;
  // The size on an axis is the anchors' span of the parent plus sizeDelta. The pivot point lies at
  // the pivot's fraction between the anchors, shifted by anchoredPosition. The moved case gives
  // (300, 150) + (10, -20) = (310, 130), less half of 100x40, so (260, 110).
  Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  Rect expected;  // in a 400x200 parent at (100, 50)
};

TEST_F(RectTransformTest, AnchorsPivotPositionAndSizeGiveTheScreenRectangle) {
  const AnchorCase cases[] = {
      {"centred fixed size", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, {250, 130, 100, 40}},
      {"moved from the centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -20}, {100, 40}, {260, 110, 100, 40}},
      {"stretched with no offsets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50, 400, 200}},
      {"stretched with a 10 px inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {110, 60, 380, 180}},
      {"top-left corner, pivot top-left", {0, 1}, {0, 1}, {0, 1}, {5, -5}, {50, 30}, {105, 215, 50, 30}},
      {"bottom stretch bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 20}, {100, 50, 400, 20}},
      {"right half", {0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {300, 50, 200, 200}},
  };
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& parent = MakeElement(canvas, "Parent");
  auto& parentRect = *parent.GetComponent<RectTransform>();
  // With anchors and pivot at the canvas's lower-left corner, the position and size below are the
  // parent's screen rectangle as they stand.
  parentRect.anchorMin = parentRect.anchorMax = parentRect.pivot = {0, 0};
  parentRect.anchoredPosition = {100, 50};
  parentRect.sizeDelta = {400, 200};
  SceneObject& child = MakeElement(parent, "Child");
  auto& rect = *child.GetComponent<RectTransform>();
  // One child serves the whole table, so each pass sets all five inputs again and nothing carries
  // over from the case before.
  for (const AnchorCase& c : cases) {
    rect.anchorMin = c.anchorMin;
    rect.anchorMax = c.anchorMax;
    rect.pivot = c.pivot;
    rect.anchoredPosition = c.anchoredPosition;
    rect.sizeDelta = c.sizeDelta;
    EXPECT_EQ(rect.screenRect(), c.expected) << c.what;
  }
}

TEST_F(RectTransformTest, RootCanvasCoversTheConfiguredScreen) {
  SceneObject& canvas = MakeCanvas("Canvas");
  EXPECT_EQ(ScreenRect(canvas), (Rect{0, 0, 1280, 720}));
  // The canvas has to follow the new size at the next read, with no layout update in between.
  Screen::SetSize(800, 600);
  EXPECT_EQ(ScreenRect(canvas), (Rect{0, 0, 800, 600}));
  SceneObject& full = MakeElement(canvas, "Full");
  full.GetComponent<RectTransform>()->Stretch();
  EXPECT_EQ(ScreenRect(full), (Rect{0, 0, 800, 600}));
  EXPECT_THROW(Screen::SetSize(0, 600), std::invalid_argument);
}

TEST_F(RectTransformTest, ScaleShrinksTheSubtreeAroundThePivotAndObjectsWithoutRectsAreTransparent) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& panel = MakeElement(canvas, "Panel", {0, 0}, {200, 100});
  // Scaling leaves the pivot at (640, 360), so 200x100 becomes 100x50 starting at (590, 335). The
  // child shares the scale: its offset of 40 becomes 20 and its size of 20 becomes 10, which puts
  // it at (655, 355).
  panel.transform().localScale = {0.5f, 0.5f, 1};
  // A plain grouping object between panel and child has no rectangle of its own.
  SceneObject& group = SceneObject::Create("Group", &panel.transform());
  SceneObject& child = MakeElement(group, "Child", {40, 0}, {20, 20});
  EXPECT_EQ(ScreenRect(panel), (Rect{590, 335, 100, 50}));
  EXPECT_EQ(ScreenRect(child), (Rect{655, 355, 10, 10}));
  // The point is the child's centre on the screen, and local coordinates count from the pivot,
  // hence (0, 0).
  auto local = child.GetComponent<RectTransform>()->ScreenPointToLocal({660, 360});
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(*local, (Vector2{0, 0}));
  // A zero scale squeezes the subtree into a point and cannot be inverted, so the conversion must
  // return no value.
  panel.transform().localScale = {0, 0, 1};
  EXPECT_FALSE(child.GetComponent<RectTransform>()->ScreenPointToLocal({660, 360}).has_value());
}

TEST_F(RectTransformTest, OffsetsMoveOneCornerOnly) {
  SceneObject& canvas = MakeCanvas("Canvas");
  auto& rect = *MakeElement(canvas, "E", {0, 0}, {100, 100}).GetComponent<RectTransform>();
  Rect before = rect.screenRect();
  // The rectangle runs from (590, 310) to (690, 410). Moving the lower-left corner to (600, 330)
  // must shrink it to 90x80 instead of shifting it.
  rect.SetOffsetMin(rect.offsetMin() + Vector2{10, 20});
  Rect after = rect.screenRect();
  EXPECT_EQ(after.min(), (before.min() + Vector2{10, 20}));
  EXPECT_EQ(after.max(), before.max());
  rect.SetOffsetMax(rect.offsetMax() + Vector2{5, 5});
  // Still measured against the first rectangle, which works because the offsetMin step left this
  // corner alone: (690, 410) becomes (695, 415).
  EXPECT_EQ(rect.screenRect().max(), (before.max() + Vector2{5, 5}));
}

// ---- layout groups ----------------------------------------------------------------------

class LayoutTest : public test::UiTest {
 protected:
  SceneObject& Container(Vector2 size) {
    SceneObject& canvas = MakeCanvas("Canvas");
    SceneObject& box = MakeElement(canvas, "Box", {0, 0}, size);
    // The box's lower-left corner sits at (0, 0) of the screen.
    auto& rect = *box.GetComponent<RectTransform>();
    // MakeElement anchors at the parent's centre, so all three have to be replaced; the zero
    // position then needs no change.
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
    return box;
  }
};

TEST_F(LayoutTest, HorizontalGroupWithFixedSizesAlignsTheRowAndPadsIt) {
  SceneObject& box = Container({400, 100});
  auto& group = box.AddComponent<HorizontalLayoutGroup>();
  // Without size control or forced expansion the children keep their own sizes, and the group only
  // places them.
  group.childControlWidth = group.childControlHeight = false;
  group.childForceExpandWidth = group.childForceExpandHeight = false;
  group.padding = {10, 10, 5, 5};
  group.spacing = 20;
  group.childAlignment = TextAnchor::MiddleCenter;
  SceneObject& a = MakeElement(box, "A", {}, {50, 40});
  SceneObject& b = MakeElement(box, "B", {}, {70, 20});
  SceneObject& hidden = MakeElement(box, "Hidden", {}, {999, 999});
  // An inactive child takes neither width nor a gap; 999 px would push the row far out of place.
  hidden.SetActive(false);
  Canvas::ForceUpdateCanvases();
  // Row width 50 + 20 + 70 = 140 centred in 380 inner pixels starting at 10.
  EXPECT_EQ(ScreenRect(a), (Rect{130, 30, 50, 40}));
  EXPECT_EQ(ScreenRect(b), (Rect{200, 40, 70, 20}));
}

TEST_F(LayoutTest, VerticalGroupControllingSizesSharesTheSpaceByFlexibleAndPreferredSizes) {
  SceneObject& box = Container({200, 300});
  auto& group = box.AddComponent<VerticalLayoutGroup>();
  group.spacing = 10;
  // With forced expansion off, the spare height goes to the body alone, the one laid-out child
  // with a flexible height.
  group.childForceExpandHeight = false;
  SceneObject& header = MakeElement(box, "Header");
  header.AddComponent<LayoutElement>().preferredHeight = 50;
  SceneObject& body = MakeElement(box, "Body");
  body.AddComponent<LayoutElement>().flexibleHeight = 1;
  SceneObject& footer = MakeElement(box, "Footer");
  footer.AddComponent<LayoutElement>().preferredHeight = 30;
  SceneObject& floating = MakeElement(box, "Floating", {}, {10, 10});
  // If this child were laid out, its height and one more gap would come out of the body's 200 px.
  floating.AddComponent<LayoutElement>().ignoreLayout = true;
  Canvas::ForceUpdateCanvases();
  // From the top: header 50, gap 10, body takes the rest (300 - 50 - 30 - 20), gap, footer 30.
  EXPECT_EQ(ScreenRect(header), (Rect{0, 250, 200, 50}));
  EXPECT_EQ(ScreenRect(body), (Rect{0, 40, 200, 200}));
  EXPECT_EQ(ScreenRect(footer), (Rect{0, 0, 200, 30}));
  EXPECT_EQ(ScreenRect(floating).size(), (Vector2{10, 10})) << "an ignored child keeps its own rectangle";
}

TEST_F(LayoutTest, ForcedExpansionSplitsARowEquallyAndNestedGroupsFollowTheirParent) {
  SceneObject& box = Container({300, 60});
  // The group's defaults are under test here: they control the children's sizes and share the
  // space out, so the 100x100 from MakeElement does not survive.
  box.AddComponent<HorizontalLayoutGroup>();
  SceneObject& left = MakeElement(box, "Left");
  SceneObject& right = MakeElement(box, "Right");
  auto& inner = right.AddComponent<VerticalLayoutGroup>();
  inner.padding = {0, 0, 0, 0};
  SceneObject& top = MakeElement(right, "Top");
  SceneObject& bottom = MakeElement(right, "Bottom");
  // One update settles both levels. The inner group can split its height into 60 / 2 = 30 only
  // once the outer one has given Right its 150x60.
  Canvas::ForceUpdateCanvases();
  EXPECT_EQ(ScreenRect(left), (Rect{0, 0, 150, 60}));
  EXPECT_EQ(ScreenRect(right), (Rect{150, 0, 150, 60}));
  EXPECT_EQ(ScreenRect(top), (Rect{150, 30, 150, 30}));
  EXPECT_EQ(ScreenRect(bottom), (Rect{150, 0, 150, 30}));
}

TEST_F(LayoutTest, GridFillsRowsFromTheStartCornerWithCellSizeAndSpacing) {
  SceneObject& box = Container({250, 200});
  auto& grid = box.AddComponent<GridLayoutGroup>();
  grid.cellSize = {60, 40};
  grid.spacing = {10, 5};
  grid.padding = {5, 5, 5, 5};
  SceneObject* cells[5];
  for (int i = 0; i < 5; ++i) cells[i] = &MakeElement(box, "Cell" + std::to_string(i));
  Canvas::ForceUpdateCanvases();
  // (250 - 10 + 10) / 70 = 3 columns; rows from the top edge, 5 px down.
  EXPECT_EQ(ScreenRect(*cells[0]), (Rect{5, 155, 60, 40}));
  EXPECT_EQ(ScreenRect(*cells[2]), (Rect{145, 155, 60, 40}));
  EXPECT_EQ(ScreenRect(*cells[3]), (Rect{5, 110, 60, 40}));
  grid.startCorner = GridLayoutGroup::Corner::UpperRight;
  grid.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  grid.constraintCount = 2;
  Canvas::ForceUpdateCanvases();
  // The start corner changes the filling order, not the block's place: two columns still begin at
  // x = 5, and cell 0 takes the right one at 5 + 70 = 75. Cell 4 opens the third row at 155 - 2 *
  // 45 = 65.
  EXPECT_EQ(ScreenRect(*cells[0]), (Rect{75, 155, 60, 40}));
  EXPECT_EQ(ScreenRect(*cells[1]), (Rect{5, 155, 60, 40}));
  EXPECT_EQ(ScreenRect(*cells[4]), (Rect{75, 65, 60, 40}));
}

TEST_F(LayoutTest, ContentSizeFitterTakesTheTextsPreferredSize) {
  SceneObject& box = Container({400, 400});
  SceneObject& label = MakeElement(box, "Label", {}, {100, 10});
  auto& text = label.AddComponent<Text>();
  text.fontSize = 20;
  text.text = "abcd\nef";
  // The fitter replaces the 100x10 given above on both axes; the longer line, "abcd", decides the
  // width.
  auto& fitter = label.AddComponent<ContentSizeFitter>();
  fitter.horizontalFit = FitMode::PreferredSize;
  fitter.verticalFit = FitMode::PreferredSize;
  Canvas::ForceUpdateCanvases();
  // 4 narrow characters of 10 px; two lines of 24 px.
  EXPECT_EQ(ScreenRect(label).size(), (Vector2{40, 48}));
}

}  // namespace
}  // namespace tilehaven
