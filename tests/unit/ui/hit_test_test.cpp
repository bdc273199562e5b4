// All elements under a point, front-most first: sort orders, hierarchy, canvas groups, masks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/canvas_group.h"
#include "platform/ui/modal_window.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/text.h"
#include "ui_fixture.h"

namespace tilehaven {
namespace {

// Checks which elements lie under a screen point and in which order. Each test builds a small
// canvas tree, asks the current event system for the hits and compares their names from front to
// back, so a wrong order fails just as a wrong set does. The expected order comes from the canvas
// sort order first and the place in the hierarchy next; canvas groups, masks and modal windows
// then take elements out of the result.
class HitTest : public test::UiTest {
 protected:
  std::vector<std::string> NamesAt(Vector2 point) {
    std::vector<std::string> names;
    for (const RaycastResult& hit : EventSystem::EnsureCurrent().RaycastAll(point)) names.push_back(hit.sceneObject->name());
    return names;
  }
  // An element at offset zero is centred here, so offsets in the tests add directly: {400, 0} is
  // centred at x 1040.
  const Vector2 centre{640, 360};
};

TEST_F(HitTest, LaterSiblingsAndChildrenAreInFrontOfEarlierOnes) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& back = MakeImage(canvas, "Back", {}, {400, 400});
  MakeImage(back, "BackChild");
  SceneObject& front = MakeImage(canvas, "Front", {}, {200, 200});
  MakeImage(front, "FrontChild", {300, 0});  // elsewhere
  // A child lies in front of its parent, but a later sibling lies in front of the earlier
  // sibling's whole subtree, so Front beats BackChild.
  EXPECT_EQ(NamesAt(centre), (std::vector<std::string>{"Front", "BackChild", "Back"}));
  // The first sibling is the one furthest back, so Front drops behind both Back and its child.
  front.transform().SetAsFirstSibling();
  EXPECT_EQ(NamesAt(centre), (std::vector<std::string>{"BackChild", "Back", "Front"}));
}

TEST_F(HitTest, CanvasSortOrderComesFirstAndOverridingNestedCanvasesSortOnTheirOwn) {
  // High is created first but has sort order 5 against 0, so creation order does not decide
  // between canvases.
  SceneObject& high = MakeCanvas("High", 5);
  MakeImage(high, "HighImage");
  SceneObject& low = MakeCanvas("Low", 0);
  MakeImage(low, "LowImage");
  SceneObject& nested = MakeElement(low, "Nested");
  // Nested has no image and so does not appear in the results itself. Stretching it over Low puts
  // its child at the same centre as the others.
  nested.GetComponent<RectTransform>()->Stretch();
  auto& popup = nested.AddComponent<Canvas>();
  MakeImage(nested, "PopupImage");
  SceneObject& lowLater = MakeImage(low, "LowLater");
  // Without its own sorting, the nested canvas is drawn inside Low at its hierarchy place.
  EXPECT_EQ(NamesAt(centre), (std::vector<std::string>{"HighImage", "LowLater", "PopupImage", "LowImage"}));
  popup.overrideSorting = true;
  // With sorting of its own, 10 is compared with High's 5, so the popup leaves its place between
  // LowImage and LowLater and moves in front of everything.
  popup.sortingOrder = 10;
  EXPECT_EQ(NamesAt(centre), (std::vector<std::string>{"PopupImage", "HighImage", "LowLater", "LowImage"}));
  (void)lowLater;
}

TEST_F(HitTest, CanvasGroupsThatDoNotBlockLetThePointerThroughAndRaycastTargetsOptOut) {
  SceneObject& canvas = MakeCanvas("Canvas");
  MakeImage(canvas, "Below", {}, {300, 300});
  SceneObject& overlay = MakeImage(canvas, "Overlay", {}, {300, 300});
  MakeImage(overlay, "OverlayChild");
  SceneObject& label = MakeElement(canvas, "Label");
  // The label is the last sibling and would be in front, but it opts out and so does not show up
  // in the results below.
  label.AddComponent<Text>().raycastTarget = false;
  EXPECT_EQ(NamesAt(centre), (std::vector<std::string>{"OverlayChild", "Overlay", "Below"}));

  auto& group = overlay.AddComponent<CanvasGroup>();
  group.blocksRaycasts = false;
  EXPECT_EQ(NamesAt(centre), (std::vector<std::string>{"Below"})) << "the whole subtree lets hits through";
  group.alpha = 0;
  group.blocksRaycasts = true;
  EXPECT_EQ(NamesAt(centre).size(), 3u) << "an invisible group still blocks, as long as it blocks hits";

  // A group that ignores its parents' groups is hit again under a group that lets hits through.
  group.blocksRaycasts = false;
  // Child 0 is OverlayChild. Its new group blocks hits by default and stops the parent's setting
  // from reaching it, so the child is hit while Overlay itself still lets the pointer through.
  auto& childGroup = overlay.transform().GetChild(0)->sceneObject().AddComponent<CanvasGroup>();
  childGroup.ignoreParentGroups = true;
  EXPECT_EQ(NamesAt(centre), (std::vector<std::string>{"OverlayChild", "Below"}));
}

TEST_F(HitTest, InactiveDisabledAndMaskedElementsAreNotHit) {
  SceneObject& canvas = MakeCanvas("Canvas");
  SceneObject& view = MakeImage(canvas, "View", {}, {100, 100});
  view.AddComponent<RectMask>();
  SceneObject& inside = MakeImage(view, "Inside", {0, 0}, {50, 50});
  // View spans x 590 to 690 and Spill 640 to 740, so the two overlap between 640 and 690.
  SceneObject& spill = MakeImage(view, "Spill", {50, 0}, {100, 100});  // half outside the mask
  EXPECT_EQ(NamesAt({740, 360}), (std::vector<std::string>{})) << "the part outside the mask is not hit";
  // 685 is 5 px inside the mask's right edge and still on Spill. Inside ends at 665 and is not
  // under this point.
  EXPECT_EQ(NamesAt({685, 360}), (std::vector<std::string>{"Spill", "View"}));
  // Two ways of dropping out are tried together: a whole object made inactive, and just the image
  // component disabled on an active one.
  inside.SetActive(false);
  spill.GetComponent<Image>()->SetEnabled(false);
  EXPECT_EQ(NamesAt(centre), (std::vector<std::string>{"View"}));
  canvas.GetComponent<HitTester>()->SetEnabled(false);
  EXPECT_TRUE(NamesAt(centre).empty()) << "a canvas without a working hit tester is not hit";
}

TEST_F(HitTest, ResultsCarryOrderAndPosition) {
  SceneObject& canvas = MakeCanvas("Canvas", 3);
  MakeImage(canvas, "A");
  MakeImage(canvas, "B");
  auto hits = EventSystem::EnsureCurrent().RaycastAll(centre);
  // An assertion that ends the test, because the lines below index both hits.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].index, 0);
  EXPECT_EQ(hits[1].index, 1);
  // index counts from the front while depth grows towards the front, so the two run in opposite
  // directions.
  EXPECT_GT(hits[0].depth, hits[1].depth);
  EXPECT_EQ(hits[0].sortingOrder, 3);
  EXPECT_EQ(hits[0].screenPosition, centre);
  EXPECT_EQ(hits[0].module, canvas.GetComponent<HitTester>());
}

TEST_F(HitTest, AShownModalWindowTakesEveryHitAndTheFrontMostOneCounts) {
  SceneObject& canvas = MakeCanvas("Canvas");
  MakeImage(canvas, "Panel", {}, {1000, 600});
  MakeImage(canvas, "Beside", {400, 0}, {100, 100});
  SceneObject& window = MakeImage(canvas, "Window", {}, {300, 300});
  MakeImage(window, "Inside");
  SceneObject& second = MakeImage(canvas, "Second", {-400, 0}, {100, 100});
  // Window spans x 490 to 790. While it is shown, hits are limited to it and its children,
  // although Panel also covers the centre.
  window.AddComponent<ModalWindow>();
  EXPECT_EQ(NamesAt(centre), (std::vector<std::string>{"Inside", "Window"}));
  EXPECT_TRUE(NamesAt(centre + Vector2{400, 0}).empty()) << "beside the window, nothing is hit";
  // Second is a later sibling and therefore in front of Window, so it takes over even though
  // Window is still shown. The centre then yields nothing, not even Window.
  second.AddComponent<ModalWindow>();
  EXPECT_EQ(NamesAt(centre - Vector2{400, 0}), (std::vector<std::string>{"Second"}));
  EXPECT_TRUE(NamesAt(centre).empty()) << "the front-most modal window counts";
  // Hiding the objects is enough to lift the block; the ModalWindow components stay attached.
  second.SetActive(false);
  window.SetActive(false);
  EXPECT_EQ(NamesAt(centre + Vector2{400, 0}), (std::vector<std::string>{"Beside", "Panel"})) << "hidden, it blocks nothing";
}

}  // namespace
}  // namespace tilehaven
