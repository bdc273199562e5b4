// The Lua scroll view over the platform's recycling view: cells made from a real template only
// for what is visible, filled and placed through the Lua handlers, data, selection and scrolling.
#include <gtest/gtest.h>

#include <memory>

#include "lua_fixture.h"
#include "lua_host/LuaScrollView.h"
#include "lua_host/binding/lua_value.h"
#include "platform/bundle/tree_assets.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroller.h"
#include "platform/ui/ui_component_types.h"

namespace tilehaven {
namespace {

using OrvoGameLuaFramework::LuaScrollView;

// The cell field refers to the child by name, and startPos has a y of 100; the fill handler
// asserts both, so a cell whose fields were not filled from the template fails the test.
constexpr const char* kCellTemplate = R"({"format": 1, "root": {"name": "Cell", "components": [
  {"type": "RectTransform"},
  {"type": "LuaScrollCell", "fields": {"cell": {"ref": "Content"}, "startPos": [0, 100, 0]}}
], "children": [{"name": "Content", "components": [{"type": "RectTransform"}]}]}})";

// Builds a list of 400 by 500 with a Scroller and a LuaScrollView, and installs Lua handlers that
// record what they are given: item names in filled, positions in placed.
class ScrollViewBindingTest : public test::ShellLuaTest {
 protected:
  void SetUp() override {
    ShellLuaTest::SetUp();
    // Component types are registered before the template is used, because it names its components
    // by type.
    RegisterPlatformComponentTypes(ComponentFactory::Global());
    LuaScrollView::Register(ComponentFactory::Global());
    SceneObject& object = SceneObject::Create("List");
    object.AddComponent<RectTransform>().sizeDelta = {400, 500};
    scroller = &object.AddComponent<Scroller>();
    view = &object.AddComponent<LuaScrollView>();
    ParsedTree tree = ParseTreeJson(kCellTemplate, "Cell.json");
    ASSERT_TRUE(tree.error.empty()) << tree.error;
    view->cell = std::make_shared<ObjectTemplate>("Cell", kCellTemplate, *tree.document, "Cell.json", AssetLifetime::Forever());
    // Handed over as a plain Component, so the script has to reach the LuaScrollView through
    // GetComponent, as the next chunk does.
    lua->Set("view", static_cast<Component*>(view));
    // The third argument of Init comes back as self in both handlers. They write to the globals
    // filled and placed by name, so Clear can simply replace the tables.
    Run(R"(
      view = view:GetComponent('LuaScrollView')
      filled, placed = {}, {}
      local owner = {name = 'owner'}
      view:Init(function(self, cell, item)
        assert(self == owner and cell.cell.name == 'Content' and cell.startPos.y == 100)
        filled[#filled + 1] = item.name
      end, function(self, cell, position)
        placed[#placed + 1] = string.format('%.2f', position)
      end, owner)
      function Items(count)
        local items = {}
        for i = 1, count do items[i] = {name = string.char(96 + i)} end
        return items
      end
    )");
  }
  std::vector<std::string> Filled() { return Eval<std::vector<std::string>>("filled"); }
  void Clear() { Run("filled, placed = {}, {}"); }

  Scroller* scroller = nullptr;
  LuaScrollView* view = nullptr;
};

TEST_F(ScrollViewBindingTest, UpdateDataSetsTheCountAndFillsOnlyTheVisibleCells) {
  Run("view:UpdateData(Items(3))");
  EXPECT_EQ(scroller->totalCount(), 3);
  Run("view:UpdateData(Items(10))");
  EXPECT_EQ(scroller->totalCount(), 10);
  // Position 0, items 0.2 apart, the current one in the middle: items 0, 1, 2 are in view.
  EXPECT_EQ(view->cellCount(), 3u);
  // Each UpdateData fills the visible cells again, even when the same items stay in view: a, b, c
  // for 3 items and once more for 10.
  EXPECT_EQ(Filled(), (std::vector<std::string>{"a", "b", "c", "a", "b", "c"}));
  // An item lies at 0.5 + 0.2 * (index - position). At position 0, items 0 to 2 get 0.50, 0.70 and
  // 0.90; item 3 would be at 1.10, outside the view.
  EXPECT_EQ(Eval<std::vector<std::string>>("placed"), (std::vector<std::string>{"0.50", "0.70", "0.90", "0.50", "0.70", "0.90"}));
}

TEST_F(ScrollViewBindingTest, SelectCellIgnoresTheCurrentSelectionAndIndicesOutsideTheItems) {
  Run("view:UpdateData(Items(4))");
  Clear();
  // With four items the valid indices are 0 to 3. -1 is also the value of SelectedIndex while
  // nothing is selected, 4 is the first index past the end, and 99 lies far beyond it.
  for (const char* call : {"view:SelectCell(-1, 0.2, 0)", "view:SelectCell(4, 0.2, 0)", "view:SelectCell(99, 0.2, 0)"}) {
    Run(call);
    EXPECT_TRUE(Filled().empty()) << call;
    EXPECT_FALSE(scroller->animating()) << call;
    EXPECT_EQ(Eval<int>("view.SelectedIndex"), -1) << call;
  }
  // Indices count from 0 here, unlike Lua tables, so 1 is item 'b'. The refill is checked without
  // running a frame, so it happens within the call.
  Run("view:SelectCell(1, 0.2, Engine.Ease.Linear)");
  EXPECT_EQ(Eval<int>("view.SelectedIndex"), 1);
  EXPECT_EQ(Filled(), (std::vector<std::string>{"a", "b", "c"})) << "selecting re-fills the visible cells";
  Clear();
  Run("view:SelectCell(1, 0.2, Engine.Ease.Linear)");
  EXPECT_TRUE(Filled().empty()) << "the current selection";
}

TEST_F(ScrollViewBindingTest, SelectingScrollsThereOverTimeAndCellsAreReusedForItemsComingIntoView) {
  Run("view:UpdateData(Items(10))");
  Run("view:SelectCell(5, 0.5, Engine.Ease.InOutQuad)");
  // Drops the refill that selecting causes, so that only cells filled during the scroll are
  // counted.
  Clear();
  // Eased with InOutQuad, 0.267 s of 0.5 s is about 56 percent of the way, near position 2.8. The
  // wide bounds below only require that the scroll is neither at its start nor at its end.
  Frames(8);  // 0.27 s of 0.5: on the way
  EXPECT_TRUE(scroller->animating());
  EXPECT_GT(scroller->position(), 0.5f);
  EXPECT_LT(scroller->position(), 4.5f);
  // 18 frames make 0.6 s, past the 0.5 s duration, so the scroll must have stopped exactly on item
  // 5.
  Frames(10);
  EXPECT_FALSE(scroller->animating());
  EXPECT_FLOAT_EQ(scroller->position(), 5);
  // Items 3 to 7 are in view now; each was filled once as it came in, in at most six cells.
  EXPECT_LE(view->cellCount(), 6u);
  std::vector<std::string> filled = Filled();
  for (const char* name : {"d", "e", "f", "g", "h"}) EXPECT_EQ(std::count(filled.begin(), filled.end(), name), 1) << name;
  // 'j' is item 9, which would lie at 1.30 with position 5, so it never comes into view.
  EXPECT_EQ(std::count(filled.begin(), filled.end(), "j"), 0);
  int visible = 0;
  // A spare cell stays a child but is inactive, so only active children count as visible: items 3
  // to 7, placed from 0.10 to 0.90.
  for (Transform* child : view->transform().children()) visible += child->sceneObject().activeSelf() ? 1 : 0;
  EXPECT_EQ(visible, 5);
}

TEST_F(ScrollViewBindingTest, ALuaErrorInAHandlerReachesTheLuaCaller) {
  // A second Init replaces the recording handlers. The error then passes from the Lua handler
  // through the C++ view to the script that called UpdateData.
  Run("view:Init(function() error('cannot fill') end, function() end, {})");
  EXPECT_NE(ErrorOf("view:UpdateData(Items(2))").find("cannot fill"), std::string::npos);
}

}  // namespace
}  // namespace tilehaven
