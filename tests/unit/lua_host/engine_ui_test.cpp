// The UI model from Lua: a panel built by a script, typed events with Lua listeners, a button
// pressed by the presenter, and the layout and graphic members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua_fixture.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"
#include "platform/ui/pointer.h"
#include "platform/ui/presenter.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"

namespace tilehaven {
namespace {

// A script that builds a canvas with one control of each kind, side by side.
constexpr const char* kBuildPanel = R"(
  local E = Engine
  log = {}
  function add(line) log[#log + 1] = line end
  canvas = E.SceneObject.New('Canvas')
  canvas:AddComponent(E.RectTransform)
  canvas:AddComponent(E.Canvas)
  canvas:AddComponent(E.UI.HitTester)
  function element(name, x, kind)
    local object = E.SceneObject.New(name, canvas.transform)
    local rect = object:AddComponent(E.RectTransform)
    rect.anchoredPosition = {x = x, y = 0}
    rect.sizeDelta = {x = 100, y = 40}
    object:AddComponent(E.UI.Image)
    return object:AddComponent(kind)
  end
  button = element('Button', -400, E.UI.Button)
  toggle = element('Toggle', -200, E.UI.Toggle)
  slider = element('Slider', 0, E.UI.Slider)
  input = element('Input', 200, E.UI.InputField)
  dropdown = element('Dropdown', 400, E.UI.Dropdown)
)";

// Gives each test a fresh panel and two ways to it: Log reads what the Lua listeners wrote through
// add, and Control reaches the same control from C++, so that a test can act on one side and check
// the other.
class EngineUiTest : public test::ShellLuaTest {
 protected:
  // The order counts: the base class makes the engine and the Lua state that the script needs, and
  // the event system is there before any control is built or pressed.
  void SetUp() override {
    ShellLuaTest::SetUp();
    EventSystem::EnsureCurrent();
    Run(kBuildPanel);
  }
  std::vector<std::string> Log() { return Eval<std::vector<std::string>>("log"); }
  // Looks the object up by name in the running engine and uses the result without a check, so the
  // name and the type must both exist on the panel.
  template <class T>
  T& Control(const std::string& name) {
    return *Engine::Current().FindObject(name)->GetComponent<T>();
  }
};

// The click comes once from the presenter's list of presses and once from the pointer, the second
// time with the listener removed.
TEST_F(EngineUiTest, AButtonsOnClickListenerFiresOnAPressFromThePresenter) {
  Run(R"(
    function onClick() add('clicked ' .. tostring(button.interactable)) end
    button.onClick:AddListener(onClick)
  )");
  // The presenter is given one press, named by the button's path in the scene; the frames that
  // follow carry it out.
  auto presenter = CreatePresenter(*engine, {PresenterKind::None, nullptr, 0, 1, {"Canvas/Button"}});
  Frames(2);
  EXPECT_TRUE(presenter->pendingPresses().empty());
  EXPECT_EQ(Log(), std::vector<std::string>{"clicked true"});

  // Listeners are matched by the function itself, which is why onClick is a global here: a local
  // function could not be named again in a later chunk.
  Run("button.onClick:RemoveListener(onClick)");
  Pointer::Click(Control<Button>("Button").sceneObject());
  EXPECT_EQ(Log().size(), 1u) << "removed by the same function";
}

// Ordinary assignments notify, the WithoutNotify setters change the value silently, and Invoke
// calls the listeners without changing anything.
TEST_F(EngineUiTest, TypedEventsHandTheirValueToLuaListeners) {
  Run(R"(
    toggle.onValueChanged:AddListener(function(on) add('toggle ' .. tostring(on)) end)
    slider.onValueChanged:AddListener(function(v) add('slider ' .. v) end)
    dropdown.onValueChanged:AddListener(function(i) add('dropdown ' .. i) end)
    input.onValueChanged:AddListener(function(t) add('input ' .. t) end)
    input.onEndEdit:AddListener(function(t) add('end ' .. t) end)
    dropdown:AddOptions({'东', '南', '西'})
    toggle.isOn = false
    slider.value = 0.25
    slider.value = 7          -- clamped to the range
    slider:SetValueWithoutNotify(0.5)
    dropdown.value = 2
    input.text = '麻将'
    input:SetTextWithoutNotify('quiet')
    input.onEndEdit:Invoke('by hand')
  )");
  // One entry per notifying step. The 7 arrives already clamped to 1, the added options and both
  // silent setters leave no entry, and setting the text raises onValueChanged but not onEndEdit.
  EXPECT_EQ(Log(), (std::vector<std::string>{"toggle false", "slider 0.25", "slider 1", "dropdown 2", "input 麻将", "end by hand"}));
  // The silent setter left no entry but did take effect: the slider stands at 0.5, not at the 1
  // last reported.
  EXPECT_EQ(Control<Slider>("Slider").value(), 0.5f);
  // The options are a Lua list counted from 1, while the dropdown's value counts from 0: value 2
  // is options[3].
  EXPECT_EQ(Eval<std::string>("dropdown.options[3].text"), "西");
  EXPECT_FALSE(Control<Toggle>("Toggle").isOn());
}

// The same function added twice is called twice, and the listeners run in the order they were
// added. An error goes to whoever invoked the event: pcall in Lua here, the log for a press.
TEST_F(EngineUiTest, ListenersAreRunTimeListenersAndTheirErrorsReachTheInvoker) {
  Run(R"(
    local function count() add('count') end
    button.onClick:AddListener(count)
    button.onClick:AddListener(count)
    button.onClick:AddListener(function() add('other') end)
    n = button.onClick.listenerCount
    button.onClick:Invoke()
    button.onClick:RemoveListener(count)
    after = button.onClick.listenerCount
    button.onClick:RemoveAllListeners()
    button.onClick:AddListener(function() error('listener failed') end)
    ok, message = pcall(function() button.onClick:Invoke() end)
  )");
  EXPECT_EQ(Eval<int>("n"), 3);
  EXPECT_EQ(Log(), (std::vector<std::string>{"count", "count", "other"}));
  EXPECT_EQ(Eval<int>("after"), 1) << "both entries of that function went";
  EXPECT_FALSE(Eval<bool>("ok"));
  EXPECT_NE(Eval<std::string>("message").find("listener failed"), std::string::npos);

  // Emptied so that the count below covers only the click that follows.
  logged.clear();
  // The failing listener is still the only one on the button, and no Lua caller stands above this
  // press to receive its error.
  Pointer::Click(Control<Button>("Button").sceneObject());
  ASSERT_EQ(Exceptions().size(), 1u) << "a press reports the listener's error";
  EXPECT_NE(Exceptions()[0].condition.find("listener failed"), std::string::npos);
}

// The event belongs to its button, so a reference to it kept in Lua dies along with the button.
TEST_F(EngineUiTest, AnEventOfADestroyedControlReadsAsNil) {
  Run("clicks = button.onClick; Engine.SceneObject.DestroyImmediate(button.sceneObject)");
  EXPECT_EQ(ErrorOf("clicks:AddListener(print)"), "attempt to index AddListener on a nil value");
  // Here the button is already dead, so the error comes one step earlier, at reading onClick, and
  // names that member.
  EXPECT_EQ(ErrorOf("button.onClick:AddListener(nil)"), "attempt to index onClick on a nil value");
}

// Records such as colours, sizes and paddings are written as plain Lua tables, in which fields may
// be left out.
TEST_F(EngineUiTest, LayoutGraphicsAndRectTransformsReadAndWriteTheirRecords) {
  Run(R"(
    local E = Engine
    local label = E.SceneObject.New('Label', canvas.transform)
    local rect = label:AddComponent(E.RectTransform)
    text = label:AddComponent(E.UI.Text)
    text.text = 'hello'
    text.color = {r = 1, g = 0, b = 0}
    text.alignment = E.TextAnchor.MiddleCenter
    rect.sizeDelta = {x = 200, y = 50}
    group = canvas:AddComponent(E.CanvasGroup)
    group.alpha = 0.5
    local row = E.SceneObject.New('Row', canvas.transform)
    row:AddComponent(E.RectTransform)
    layout = row:AddComponent(E.UI.HorizontalLayoutGroup)
    layout.padding = {left = 4, top = 2}
    layout.spacing = 8
  )");
  EXPECT_EQ(Eval<std::string>("string.format('%g %g %g %g', text.color.r, text.color.g, text.color.b, text.color.a)"), "1 0 0 1")
      << "a missing field keeps its default";
  EXPECT_EQ(Eval<std::string>("tostring(text.alignment)"), "MiddleCenter");
  EXPECT_EQ(Eval<std::string>("string.format('%g %g', text.rectTransform.rect.width, text.rectTransform.rect.height)"), "200 50");
  // Only left and top were given, so right counts as 0: 4 + 2 + 0 = 6.
  EXPECT_EQ(Eval<int>("layout.padding.left + layout.padding.top + layout.padding.right"), 6);
  EXPECT_GT(Eval<double>("text.preferredWidth"), 0.0);
  EXPECT_EQ(Eval<double>("group.alpha"), 0.5);
  // Axis 0 is the horizontal one, so the layout helper and the text itself must agree on the
  // width.
  EXPECT_EQ(Eval<double>("Engine.UI.LayoutUtility.GetPreferredSize(text.rectTransform, 0)"), Eval<double>("text.preferredWidth"));
  // The helper returns this text when the chunk runs through, so the line checks that the
  // assignment raises nothing.
  EXPECT_EQ(ErrorOf("text.alignment = 42"), "(no error)") << "numbers are accepted for enumerations";
  // The message names Graphic and not Text, because color is a property of the base class.
  EXPECT_EQ(ErrorOf("text.color = 'red'"),
            "bad value for property 'color' of Engine.UI.Graphic (table (a record) expected, got string 'red')");
}

}  // namespace
}  // namespace tilehaven
