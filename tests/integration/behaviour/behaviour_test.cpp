// LuaBehaviour through the real Lua host and templates from bundles built by tilehaven-pack:
// binding, life-cycle and frame functions, fields, calls by name, shared classes and failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "behaviour_fixture.h"
#include "lua_host/UIEventPermeate.h"
#include "platform/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"

namespace OrvoGameLuaFramework {
namespace {

using test::BehaviourTemplate;
using test::BehaviourTest;
using tilehaven::SceneObject;
using Strings = std::vector<std::string>;

// Having the three frame functions is what puts an enabled object of this class on the
// UpdateManager lists, so one live object of it makes ListSizes() 1/1/1. A class without them
// leaves the lists at 0/0/0.
constexpr const char* kProbeClass =
    "return Recorder({'Awake', 'Start', 'OnEnable', 'OnDisable', 'OnDestroy', 'Update', 'LateUpdate', 'FixedUpdate'})";

// Groups the three list lengths into one value, so that a single EXPECT_EQ checks them together. A
// failure prints them through operator<< in the order update, late update, fixed update, for
// example "1/1/0" when only the fixed list is empty.
struct FrameListSizes {
  std::size_t update, lateUpdate, fixedUpdate;
  friend bool operator==(const FrameListSizes&, const FrameListSizes&) = default;
  friend std::ostream& operator<<(std::ostream& out, const FrameListSizes& s) {
    return out << s.update << "/" << s.lateUpdate << "/" << s.fixedUpdate;
  }
};
// The lists are static members of UpdateManager, so the sizes count entries of whatever behaviours
// are alive, not of one object. A test that expects 1/1/1 therefore has to keep exactly one
// enabled behaviour with frame functions.
FrameListSizes ListSizes() {
  return {UpdateManager::onUpdate.size(), UpdateManager::onLateUpdate.size(), UpdateManager::onFixedUpdate.size()};
}

TEST_F(BehaviourTest, LifeCycleAndFrameFunctionsRunInOrderAndFrameListsFollowEnableAndDisable) {
  Start("", {{"Probe", kProbeClass}}, {{"Probe", BehaviourTemplate("Probe", "Probe")}});
  SceneObject* probe = Instantiate("Probe");
  // Awake and OnEnable run inside Instantiate, before a frame has passed. Start is absent here
  // because it waits for the first frame.
  EXPECT_EQ(Calls(), (Strings{"Probe:Awake", "Probe:OnEnable"}));
  EXPECT_EQ(ListSizes(), (FrameListSizes{1, 1, 1}));

  ClearCalls();
  // Read before the frame so that the difference afterwards is the number of fixed steps the frame
  // really made. Comparing with that difference, rather than with a constant, keeps the check
  // independent of how long a test frame is.
  std::uint64_t fixedBefore = engine->time().fixedStepCount;
  Frames(1);
  Strings first = Calls();
  // An assertion rather than an expectation, because front() and back() below must not be called
  // on an empty vector.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), "Probe:Start") << "Start comes before the first frame functions";
  EXPECT_EQ(static_cast<std::uint64_t>(std::count(first.begin(), first.end(), "Probe:FixedUpdate")),
            engine->time().fixedStepCount - fixedBefore);
  EXPECT_EQ(std::count(first.begin(), first.end(), "Probe:Update"), 1);
  EXPECT_EQ(first.back(), "Probe:LateUpdate");

  // Enable, disable, enable: each call once, and one entry per list at the end.
  ClearCalls();
  // The object is switched off through its active flag first and the component through its enabled
  // flag afterwards. Both routes must give the same OnDisable and OnEnable pair, and the lists
  // must be empty as soon as the call returns, without waiting for a frame.
  probe->SetActive(false);
  EXPECT_EQ(ListSizes(), (FrameListSizes{0, 0, 0}));
  probe->SetActive(true);
  Behaviour(probe).SetEnabled(false);
  Behaviour(probe).SetEnabled(true);
  EXPECT_EQ(Calls(), (Strings{"Probe:OnDisable", "Probe:OnEnable", "Probe:OnDisable", "Probe:OnEnable"}));
  EXPECT_EQ(ListSizes(), (FrameListSizes{1, 1, 1}));
  ClearCalls();
  Frames(1);
  Strings second = Calls();
  EXPECT_EQ(std::count(second.begin(), second.end(), "Probe:Start"), 0) << "Start comes once";
  EXPECT_EQ(std::count(second.begin(), second.end(), "Probe:Update"), 1) << "one entry in the update list";

  // Disabled: no frame functions.
  Behaviour(probe).SetEnabled(false);
  ClearCalls();
  Frames(2);
  EXPECT_TRUE(Calls().empty());

  // Enabled again so that destruction finds a running component. Only then is there an OnDisable
  // to be seen ahead of OnDestroy.
  Behaviour(probe).SetEnabled(true);
  ClearCalls();
  tilehaven::Destroy(*probe);
  Frames(1);
  // The frame that carries out the destruction may still run frame functions first, so only the
  // last two records are compared.
  Strings last = Calls();
  ASSERT_GE(last.size(), 2u);
  EXPECT_EQ((Strings{last[last.size() - 2], last.back()}), (Strings{"Probe:OnDisable", "Probe:OnDestroy"}));
  EXPECT_EQ(ListSizes(), (FrameListSizes{0, 0, 0}));
  // The message calls front() on a vector that is empty when the check passes. That is fine
  // because gtest evaluates the streamed part only when the expectation fails.
  EXPECT_TRUE(ExceptionTexts().empty()) << ExceptionTexts().front();
}

TEST_F(BehaviourTest, ATableWithoutFrameFunctionsNeverJoinsTheFrameLists) {
  Start("", {{"Quiet", "return Recorder({'Awake', 'OnEnable', 'OnDisable'})"}}, {{"Quiet", BehaviourTemplate("Quiet", "Quiet")}});
  SceneObject* quiet = Instantiate("Quiet");
  // Instantiate leaves the object active, so starting with false makes each of the four steps a
  // real change. They add two OnDisable and two OnEnable records to the initial Awake and
  // OnEnable, which gives the six entries expected below.
  for (bool active : {false, true, false, true}) {
    quiet->SetActive(active);
    EXPECT_EQ(ListSizes(), (FrameListSizes{0, 0, 0}));
  }
  EXPECT_EQ(Calls(), (Strings{"Quiet:Awake", "Quiet:OnEnable", "Quiet:OnDisable", "Quiet:OnEnable", "Quiet:OnDisable", "Quiet:OnEnable"}));
}

// The field types are given both as numbers and as names: 0 gives the node, 1 and "SceneObject"
// its object, 2 and "Text" its text, 3 its button. Type 99 stands for a number without a meaning.
// The children of List are stored as C, A, B while the array asks for A, B, C, so an array filled
// in child order would be noticed.
constexpr const char* kPanelTemplate = R"({"format": 1, "root": {"name": "Panel",
  "components": [{"type": "LuaBehaviour", "fields": {
    "projectName": "OrvoGameLuaFramework", "luaFileName": "ui.Panel",
    "fields": [
      {"name": "title_text", "type": 2, "transform": {"ref": "Title"}},
      {"name": "title_node", "type": 0, "transform": {"ref": "Title"}},
      {"name": "title_object", "type": "SceneObject", "transform": {"ref": "Title"}},
      {"name": "plain_button", "type": 3, "transform": {"ref": "Plain"}},
      {"name": "start_button", "type": 3, "transform": {"ref": "Start", "component": "Button"}},
      {"name": "odd", "type": 99, "transform": {"ref": "Title"}},
      {"name": "", "type": 0, "transform": {"ref": "Title"}},
      {"name": "nothing", "type": 0, "transform": null}
    ],
    "table_fields": [
      {"name": "items", "type": 1, "transforms": [{"ref": "List/A"}, {"ref": "List/B"}, {"ref": "List/C"}]},
      {"name": "texts", "type": "Text", "transforms": [{"ref": "Title"}, null, {"ref": "Plain"}]},
      {"name": "empty", "type": 0, "transforms": []}
    ]}}],
  "children": [
    {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": "大厅"}}]},
    {"name": "Plain", "components": [{"type": "RectTransform"}]},
    {"name": "Start", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]},
    {"name": "List", "children": [{"name": "C"}, {"name": "A"}, {"name": "B"}]}
  ]}})";

// The comparisons run in Lua, where objects can be compared as scripts see them. Each mismatch is
// appended to the global `failures` instead of raising an error, so one run reports them together
// when Failures() is read.
TEST_F(BehaviourTest, FieldsGiveTheNodeItsObjectOrItsOwnWidgetAndFieldArraysKeepTheirOrder) {
  Start("", {{"ui/Panel", "return Recorder({'Awake'})"}}, {{"Panel", kPanelTemplate}});
  SceneObject* panel = Instantiate("Panel");
  LuaBehaviour& behaviour = Behaviour(panel);
  // The script below reads the fields of the behaviour's table, which exists only after a
  // successful binding.
  ASSERT_TRUE(behaviour.bound());
  State().Set("panel", behaviour.table);
  State().Set("panelObject", panel);
  // A field whose node lacks the wanted widget is nil, while an unknown type falls back to the
  // node itself; GetFiledValue follows the same two rules. `fromClass` comes from the fixture's
  // global function class, which proves that the arrays are made by calling it. The table is
  // replaced last, after it has been compared with the original.
  State().DoString(R"(
    local t = panel
    local title = t.transform:Find('Title')
    check('transform', t.transform, panelObject.transform)
    check('gameObject', t.gameObject, panelObject)
    check('text', t.title_text, title:GetComponent('Text'))
    check('node', t.title_node, title)
    check('object', t.title_object, title.sceneObject)
    check('no button there', t.plain_button, nil)
    check('button', t.start_button ~= nil and t.start_button.transform, t.transform:Find('Start'))
    check('unknown type is the node', t.odd, title)
    check('null transform', t.nothing, nil)
    check('array from class', t.items.fromClass, true)
    check('array length', #t.items, 3)
    check('array 1', t.items[1], t.transform:Find('List/A').sceneObject)
    check('array 2', t.items[2], t.transform:Find('List/B').sceneObject)
    check('array 3', t.items[3], t.transform:Find('List/C').sceneObject)
    check('texts 1', t.texts[1], t.title_text)
    check('texts 2 (no node)', t.texts[2], nil)
    check('texts 3 (no text there)', t.texts[3], nil)
    check('empty array', t.empty, nil)

    local b = panelObject:GetComponent('LuaBehaviour')
    check('GetFiledValue text', b:GetFiledValue(title, 2), t.title_text)
    check('GetFiledValue missing widget', b:GetFiledValue(t.transform:Find('Plain'), 3), nil)
    check('GetFiledValue other number', b:GetFiledValue(title, 42), title)
    check('table', b.table, t)
    b.table = {replaced = true}
    check('table written', b.table.replaced, true)
  )");
  EXPECT_EQ(Failures(), Strings{});
  // Positions count from 0: the entry without a name is the seventh field, index 6, the null
  // transform is index 7, and the array without nodes is the third one, index 2. The whole list is
  // compared, so it also shows that a missing widget and a null element inside an array pass
  // without a warning.
  EXPECT_EQ(Warnings(), (Strings{"LuaBehaviour InitField Panel index:6 name or transform is null!",
                                 "LuaBehaviour InitField Panel index:7 name or transform is null!",
                                 "LuaBehaviour InitFields Panel index:2 name or transform is null!"}));
  EXPECT_EQ(Calls(), Strings{"Panel:Awake"}) << "binding goes on after the warnings";
}

// Both events target the root's LuaBehaviour and hand OnUIEventChange a fixed argument, the name
// of the Lua function to call. The names in the template must match functions of the Menu class,
// since they are looked up only when the event fires.
constexpr const char* kMenuTemplate = R"({"format": 1, "root": {"name": "Menu",
  "components": [{"type": "LuaBehaviour", "fields": {"projectName": "OrvoGameLuaFramework", "luaFileName": "Menu"}}],
  "children": [
    {"name": "Start", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button", "fields": {"onClick": [
      {"target": {"ref": "", "component": "LuaBehaviour"}, "method": "OnUIEventChange", "argument": "OnStartClick"}]}}]},
    {"name": "Volume", "components": [{"type": "RectTransform"}, {"type": "Slider", "fields": {"onValueChanged": [
      {"target": {"ref": "", "component": "LuaBehaviour"}, "method": "OnUIEventChange", "argument": "OnVolumeChange"}]}}]}
  ]}})";

TEST_F(BehaviourTest, TemplateEventsCallTableFunctionsByNameCachedOnFirstUse) {
  Start("", {{"Menu", "return Recorder({'OnStartClick', 'OnVolumeChange'})"}}, {{"Menu", kMenuTemplate}});
  SceneObject* menu = Instantiate("Menu");
  LuaBehaviour& behaviour = Behaviour(menu);
  auto* button = menu->transform().Find("Start")->sceneObject().GetComponent<tilehaven::Button>();
  auto* slider = menu->transform().Find("Volume")->sceneObject().GetComponent<tilehaven::Slider>();
  ASSERT_NE(button, nullptr);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(behaviour.functions.count("OnStartClick"), 0u) << "not one of the names looked up at binding";

  button->onClick.Invoke();
  slider->onValueChanged.Invoke(0.5f);
  EXPECT_EQ(Calls(), (Strings{"Menu:OnStartClick", "Menu:OnVolumeChange"}));
  State().Set("menuTable", behaviour.table);
  // `last` holds the most recent recorded call, here the one from the slider. Its value 0.5 does
  // not reach Lua: the function gets the behaviour's table as self and no further arguments.
  EXPECT_TRUE(State().Evaluate<bool>("return last.self == menuTable and #last.args == 0")) << "only the table is passed";
  EXPECT_EQ(behaviour.functions.count("OnStartClick"), 1u);

  // The class changes its function: the cached one is still called.
  State().DoString("require('OrvoGameLuaFramework:Menu').OnStartClick = function() calls[#calls + 1] = 'replaced' end");
  button->onClick.Invoke();
  EXPECT_EQ(Calls().back(), "Menu:OnStartClick");

  ClearCalls();
  // A name the table lacks produces a warning and no call. It must not leave an entry in
  // `functions` either, which the count of 0 below checks.
  behaviour.OnUIEventChange("OnNothing");
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Warnings(), Strings{"未在lua表:Menu 中查询到方法:OnNothing"});
  EXPECT_EQ(behaviour.functions.count("OnNothing"), 0u);
}

TEST_F(BehaviourTest, TemplatesPlaceUIEventPermeateWithItsCallbacks) {
  Start("", {{"Overlay", "return Recorder({'OnOverlayDown'})"}}, {{"Overlay", R"({"format": 1, "root": {"name": "Overlay",
    "components": [
      {"type": "LuaBehaviour", "fields": {"projectName": "OrvoGameLuaFramework", "luaFileName": "Overlay"}},
      {"type": "RectTransform"},
      {"type": "UIEventPermeate", "fields": {"onPointerDown": [
        {"target": {"ref": "", "component": "LuaBehaviour"}, "method": "OnUIEventChange", "argument": "OnOverlayDown"}]}}]}})"}});
  SceneObject* overlay = Instantiate("Overlay");
  auto* permeate = overlay->GetComponent<UIEventPermeate>();
  ASSERT_NE(permeate, nullptr);
  // The event is raised by hand, so this covers the path from the template's listener to the Lua
  // function and not the handling of pointer input.
  permeate->onPointerDown.Invoke();
  EXPECT_EQ(Calls(), Strings{"Overlay:OnOverlayDown"});
}

TEST_F(BehaviourTest, TwoObjectsOfOneClassShareTheModuleButNotTheirTablesOrCaches) {
  // The module's source raises the global `loads` each time its body runs. A value of 1 after two
  // instantiations means the second object reused the loaded module.
  Start("", {{"Shared", "loads = (loads or 0) + 1 return Recorder({'Awake', 'Extra'})"}},
        {{"Shared", BehaviourTemplate("Shared", "Shared")}});
  SceneObject* first = Instantiate("Shared");
  SceneObject* second = Instantiate("Shared");
  EXPECT_EQ(State().Get<int>("loads"), 1);
  State().Set("one", Behaviour(first).table);
  State().Set("two", Behaviour(second).table);
  // Each object has its own table from new(), while the shared metatable is the class itself. That
  // is why the change made through getmetatable(one) below is visible to both objects.
  EXPECT_TRUE(State().Evaluate<bool>("return one ~= two and getmetatable(one) == getmetatable(two)"));

  Behaviour(first).OnUIEventChange("Extra");  // cached on the first object only
  State().DoString("getmetatable(one).Extra = function() calls[#calls + 1] = 'new Extra' end");
  Behaviour(first).OnUIEventChange("Extra");
  Behaviour(second).OnUIEventChange("Extra");
  // Two Awake records come from the instantiations. The first object then records Extra twice, the
  // second time from its cache although the class has changed. The second object had nothing
  // cached, so its first lookup finds the replacement and records "new Extra".
  EXPECT_EQ(Calls(), (Strings{"Shared:Awake", "Shared:Awake", "Shared:Extra", "Shared:Extra", "new Extra"}));
}

TEST_F(BehaviourTest, BindingFailuresAreReportedAndLeaveTheComponentWithoutCalls) {
  // One way of binding the same module name. The text in `exception` is searched for inside the
  // logged message, so a case can give just the part that identifies its cause.
  struct Case {
    const char* label;
    const char* luaClass;     // the module's source
    bool withArrays;          // the template has field arrays
    bool withoutClassGlobal;  // the global "class" is removed first
    const char* exception;    // empty: binds
  };
  // The last two cases belong together: with the global function class removed, binding fails if
  // the template has field arrays and succeeds if it has none.
  const Case cases[] = {
      {"no new", "return {}", false, false, "the class module \"OrvoGameLuaFramework:Failing\" has no function new"},
      {"not a table", "return 42", false, false, "has no function new"},
      {"new gives nothing", "return {new = function() end}", false, false, "returned no table"},
      {"new fails", "return {new = function() error('cannot make it') end}", false, false, "cannot make it"},
      {"arrays without class", "return Recorder({'Awake', 'OnEnable'})", true, true, "field arrays need the Lua global function class"},
      {"no arrays, no class needed", "return Recorder({'Awake', 'OnEnable'})", false, true, ""},
  };
  // Starts with a comma because BehaviourTemplate inserts the extra fields directly after the
  // luaFileName value.
  const std::string arrays = R"(, "table_fields": [{"name": "items", "transforms": [{"ref": ""}]}])";
  // Every case binds the module "Failing", given its source through package.preload.
  test::ProjectFiles templates;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The templates are packed once, by Start, so each case needs its own in advance. The number
    // in the name also gives the objects different names.
    templates["Failing" + std::to_string(i)] =
        BehaviourTemplate("Failing" + std::to_string(i), "Failing", cases[i].withArrays ? arrays : "");
  }
  Start("", {}, templates);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    // Without clearing package.loaded, require would return the module of an earlier case and the
    // new source would not run.
    State().DoString("package.loaded['OrvoGameLuaFramework:Failing'] = nil calls = {}");
    // `savedClass or class` keeps the function saved the first time. The last case removes the
    // global when it is already gone, and a plain assignment would then overwrite the saved
    // function with nil.
    State().DoString(c.withoutClassGlobal ? "savedClass = savedClass or class class = nil" : "class = savedClass or class");
    // The source travels through a global rather than being pasted into the script text, so its
    // quotes need no escaping.
    State().Set("failingSource", std::string(c.luaClass));
    State().DoString("package.preload['OrvoGameLuaFramework:Failing'] = function() return assert(loadstring(failingSource))() end");
    // Cleared after the Lua preparation and just before Instantiate, so that the messages counted
    // below belong to this case alone.
    logged.clear();
    SceneObject* object = Instantiate("Failing" + std::to_string(i));
    ASSERT_NE(object, nullptr);
    LuaBehaviour& behaviour = Behaviour(object);
    if (std::string(c.exception).empty()) {
      EXPECT_TRUE(behaviour.bound());
      EXPECT_EQ(Calls(), (Strings{object->name() + ":Awake", object->name() + ":OnEnable"}));
      continue;
    }
    Strings exceptions = ExceptionTexts();
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find(c.exception), std::string::npos) << exceptions[0];
    EXPECT_FALSE(behaviour.bound());
    EXPECT_TRUE(behaviour.functions.empty());
    // Each of these steps would reach Lua if binding had stopped halfway: toggling calls OnDisable
    // and OnEnable, the call by name asks for Awake, and the frame runs Start. The case with
    // arrays has a class with Awake and OnEnable, so a partly bound table would leave records in
    // Calls().
    object->SetActive(false);
    object->SetActive(true);
    behaviour.OnUIEventChange("Awake");
    Frames(1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Warnings().empty()) << "an unbound component ignores calls by name";
    EXPECT_EQ(ListSizes(), (FrameListSizes{0, 0, 0}));
  }
}

TEST_F(BehaviourTest, EmptySettingsLeaveTheComponentUnboundWithoutAWord) {
  Start("", {}, {{"Blank", R"({"format": 1, "root": {"name": "Blank", "components": [{"type": "LuaBehaviour"}]}})"}});
  LuaBehaviour& behaviour = Behaviour(Instantiate("Blank"));
  behaviour.OnUIEventChange("Anything");
  Frames(1);
  EXPECT_FALSE(behaviour.bound());
  // `logged` is checked directly and has not been cleared, so a message of whatever level,
  // including one from Start, fails the test.
  EXPECT_TRUE(logged.empty());
}

TEST_F(BehaviourTest, OnceTheHostIsTornDownBehavioursMakeNoMoreCalls) {
  Start("", {{"Probe", kProbeClass}}, {{"Probe", BehaviourTemplate("Probe", "Probe")}});
  SceneObject* probe = Instantiate("Probe");
  // Destroyed at once rather than at the end of a frame, so the state is closed before the next
  // line. The same object carries the UpdateManager. From here on State() and Calls() must not be
  // used, since they work on the closed state; the log is what remains to be checked.
  tilehaven::DestroyImmediate(*entry);  // the host's teardown closes the Lua state
  probe->SetActive(false);
  probe->SetActive(true);
  Behaviour(probe).OnUIEventChange("Update");
  Frames(2);
  // The behaviour has outlived the Lua state it was bound in, so its own destruction must also get
  // by without calling Lua.
  tilehaven::DestroyImmediate(*probe);
  EXPECT_TRUE(ExceptionTexts().empty()) << ExceptionTexts().front();
}

// Attach runs Main, and Start sets Game::luaClient only after Attach has returned. The template
// instantiated inside Main therefore finds no host, and the global `madeInMain` keeps the object
// for the checks afterwards.
TEST_F(BehaviourTest, ObjectsMadeWhileMainRunsCannotBindBecauseTheHostIsSetAfterMain) {
  // The fixture makes the host Game::luaClient after attaching, as the start-up sequence does.
  Start(R"(
    function Main()
      local template = OrvoABManager.AssetBundleManager.LoadAsset('OrvoGameLuaFramework', 'ui', 'Probe', Engine.ObjectTemplate)
      madeInMain = template:Instantiate()
    end
  )",
        {{"Probe", kProbeClass}}, {{"Probe", BehaviourTemplate("Probe", "Probe")}});
  SceneObject* early = State().Get<SceneObject*>("madeInMain");
  ASSERT_NE(early, nullptr);
  EXPECT_FALSE(Behaviour(early).bound());
  EXPECT_TRUE(Calls().empty());
  Strings warnings = Warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("LuaBehaviour Probe: OrvoGameLuaFramework:Probe stays unbound"), std::string::npos) << warnings[0];

  Instantiate("Probe");
  // Both objects are called Probe, so a late binding of the early one would appear here as extra
  // records. Two entries mean that setting the host does not bind objects made before it.
  EXPECT_EQ(Calls(), (Strings{"Probe:Awake", "Probe:OnEnable"})) << "made after Main: binds";
}

}  // namespace
}  // namespace OrvoGameLuaFramework
