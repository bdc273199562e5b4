// The Engine table: scene objects, components, transforms, time, application, scenes, log.
#include <gtest/gtest.h>

#include <string>

#include "lua_fixture.h"
#include "lua_host/UpdateManager.h"
#include "platform/bundle/tree_assets.h"
#include "platform/scene_manager.h"
#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/text.h"

namespace tilehaven {
namespace {

using EngineTableTest = test::ShellLuaTest;

// Nothing registers this class with Lua, so pushing one shows what happens to a component of
// unknown type.
struct Unregistered : Component {};

// Shares globals between chunks on purpose: board stays referenced from Lua after its object is
// gone, so the later lines can show how a dead reference behaves.
TEST_F(EngineTableTest, SceneObjectsAreCreatedFoundNamedActivatedAndDestroyed) {
  Run(R"(
    board = Engine.SceneObject.New('Board')
    board.layer = 5
    board.tag = 'table'
    found = Engine.SceneObject.Find('Board')
    board:SetActive(false)
    hidden = Engine.SceneObject.Find('Board')
  )");
  EXPECT_TRUE(Eval<bool>("rawequal(board, found)")) << "one userdata per object";
  EXPECT_TRUE(Eval<bool>("hidden == nil")) << "Find sees active objects only";
  EXPECT_EQ(Eval<std::string>("board.name .. ' ' .. board.layer .. ' ' .. board.tag .. ' ' .. tostring(board.activeSelf)"),
            "Board 5 table false");
  EXPECT_EQ(Eval<std::string>("tostring(board)"), "Board (Engine.SceneObject)");

  // Made active again first, so that the Find at the end of the test returns nil because the
  // object is gone and not because it is hidden.
  Run("board:SetActive(true); Engine.SceneObject.Destroy(board)");
  EXPECT_EQ(Eval<std::string>("board.name"), "Board") << "Destroy takes effect at the end of the frame";
  Frames(1);
  // The userdata itself still exists, but every use of it fails as if the variable held nil, for
  // members read and for methods called alike.
  EXPECT_EQ(ErrorOf("local n = board.name"), "attempt to index name on a nil value");
  EXPECT_EQ(ErrorOf("board:SetActive(true)"), "attempt to index SetActive on a nil value");
  EXPECT_TRUE(Eval<bool>("Engine.SceneObject.Find('Board') == nil"));
}

// Parses the JSON and wraps it as a template that lives forever. A component type nobody knows
// passes here, as the "broken" template below shows; it comes to light only on Instantiate.
std::shared_ptr<ObjectTemplate> Template(const std::string& json) {
  ParsedTree parsed = ParseTreeJson(json, "panel.json");
  EXPECT_TRUE(parsed.error.empty()) << parsed.error;
  return std::make_shared<ObjectTemplate>("Panel", json, *parsed.document, "panel.json", AssetLifetime::Forever());
}

// Builds one copy under a parent, one without and one that has to fail, then checks from C++ that
// the writes made in Lua reached the real components.
TEST_F(EngineTableTest, LuaInstantiatesATemplateUnderAParentAndSetsItsText) {
  lua->Set("panel", Template(R"({"format": 1, "root": {"name": "Panel", "children": [
      {"name": "label", "components": [{"type": "Text", "fields": {"text": "old"}}]}]}})"));
  lua->Set("broken", Template(R"({"format": 1, "root": {"name": "Broken", "components": [{"type": "NoSuchThing"}]}})"));
  // Created in C++ and found by name in the script, so that both sides look at the same parent.
  SceneObject& canvas = SceneObject::Create("Canvas");
  Run(R"(
    local canvas = Engine.SceneObject.Find('Canvas')
    copy = panel:Instantiate(canvas.transform)
    loose = panel:Instantiate()
    label = copy.transform:Find('label'):GetComponent('Text')
    label.text = '大厅'
    label.fontSize = 30
    failed = broken:Instantiate(canvas.transform)
  )");
  // The path starts with the name of the template's root object, so finding it shows that the copy
  // hangs under the canvas with its child inside.
  Transform* label = canvas.transform().Find("Panel/label");
  ASSERT_NE(label, nullptr);
  const Text* text = label->sceneObject().GetComponent<Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "大厅");
  EXPECT_EQ(text->fontSize, 30);
  // The script asked for plain 'Text' and the template says "Text" as well; both lead to the class
  // registered as Engine.UI.Text.
  EXPECT_EQ(Eval<std::string>("tostring(label)"), "label (Engine.UI.Text)");
  EXPECT_TRUE(Eval<bool>("loose.transform.parent == nil")) << "without a parent the copy is a root object";
  // A template that cannot be built gives nil to the script instead of raising an error, so
  // callers have to check the result.
  EXPECT_TRUE(Eval<bool>("failed == nil"));
  // Only the first copy counts: the loose one is a root object, and the failed one must leave no
  // half-built object under the canvas.
  EXPECT_EQ(canvas.transform().childCount(), 1);
}

// A new object may be given the memory of a destroyed one. If userdata were matched by address
// alone, the global old would then come to life again as the new object.
TEST_F(EngineTableTest, ADestroyedObjectsUserdataNeverStandsForALaterObject) {
  Run("old = Engine.SceneObject.New('Old')");
  // Destroyed at once, while the global old keeps its userdata from being collected; without that
  // reference there would be nothing left to confuse.
  Run("Engine.SceneObject.DestroyImmediate(old)");
  Frames(1);  // the memory goes back
  Run("new = Engine.SceneObject.New('New')");
  EXPECT_FALSE(Eval<bool>("rawequal(old, new) or old == new"));
  EXPECT_EQ(Eval<std::string>("new.name"), "New");
  EXPECT_EQ(ErrorOf("local n = old.name"), "attempt to index name on a nil value");
  // Clearing the global drops Lua's last reference, so the collection can take the userdata. The
  // scene object belongs to the C++ side and lives on, which is why Find still returns it.
  Run("new = nil; collectgarbage('collect'); again = Engine.SceneObject.Find('New')");
  EXPECT_EQ(Eval<std::string>("again.name"), "New") << "a collected userdata is made again on the next push";
}

// Follows one chain, Root, Child, Leaf, through reading, detaching and attaching again; the later
// counts depend on the earlier moves.
TEST_F(EngineTableTest, TransformsFormTheHierarchy) {
  Run(R"(
    root = Engine.SceneObject.New('Root')
    child = Engine.SceneObject.New('Child', root.transform)
    leaf = Engine.SceneObject.New('Leaf', child.transform)
    t = root.transform
  )");
  EXPECT_EQ(Eval<int>("t.childCount"), 1);
  // GetChild counts from 0, unlike Lua's own lists.
  EXPECT_TRUE(Eval<bool>("t:GetChild(0) == child.transform and child.transform.parent == t"));
  // Find takes a path of names below the transform it is called on, so Root itself is not part of
  // it; a path without a match gives nil.
  EXPECT_TRUE(Eval<bool>("t:Find('Child/Leaf') == leaf.transform and t:Find('Nope') == nil"));
  EXPECT_EQ(Eval<std::string>("leaf.transform.path"), "Root/Child/Leaf");
  // An index past the last child is an error that names the parent, where Find would have given
  // nil.
  EXPECT_EQ(ErrorOf("t:GetChild(3)"), "child index 3 out of range for \"Root\"");
  Run("leaf.transform:SetParent(nil)");
  EXPECT_TRUE(Eval<bool>("leaf.transform.parent == nil and child.transform.childCount == 0"));
  // Assigning the property attaches just as SetParent does; Root then has both Child and Leaf as
  // direct children.
  Run("leaf.transform.parent = t");
  EXPECT_EQ(Eval<int>("t.childCount"), 2);

  Run("t.localPosition = {x = 1, y = 2, z = 3}; child.transform.localPosition = {x = 10}");
  // The child's table names only x, so y and z are 0. Added to the root's (1, 2, 3), without
  // rotation or scale, this gives (11, 2, 3).
  EXPECT_EQ(Eval<std::string>("(function() local p = child.transform.position; return p.x .. ',' .. p.y .. ',' .. p.z end)()"), "11,2,3");
  Run("local p = t.localPosition; p.x = 99");
  EXPECT_EQ(Eval<double>("t.localPosition.x"), 1.0) << "a position read is a copy";
}

// Tries the ways to name a component class, full name, short name and class table, and then the
// ways in which a name can be refused.
TEST_F(EngineTableTest, ComponentsAreAddedAndFoundByTypeNameOrClass) {
  Run(R"(
    board = Engine.SceneObject.New('Board')
    manager = board:AddComponent('UpdateManager')
  )");
  EXPECT_EQ(Eval<std::string>("tostring(manager)"), "Board (UpdateManager)");
  EXPECT_TRUE(Eval<bool>("board:GetComponent('UpdateManager') == manager and board:GetComponent(UpdateManager) == manager"));
  EXPECT_TRUE(Eval<bool>("board:GetComponent(Engine.Transform) == board.transform"));
  EXPECT_TRUE(Eval<bool>("manager.sceneObject == board and manager.transform == board.transform"));
  // Engine.Component is the base class, so it matches the transform that each object has as well
  // as the added manager.
  EXPECT_EQ(Eval<int>("#board:GetComponents('Engine.Component')"), 2);
  EXPECT_TRUE(Eval<bool>("manager:GetComponent('Transform') == board.transform")) << "unique short names work";
  Run("manager.enabled = false");
  // The condition is false only if both flags read false: switching off enabled has to switch off
  // isActiveAndEnabled too.
  EXPECT_FALSE(Eval<bool>("manager.enabled or manager.isActiveAndEnabled"));
  // Three refusals with different causes: here a component class that scripts may find but not
  // add, then a name that is not registered, then a registered class that is no component.
  EXPECT_EQ(ErrorOf("board:AddComponent('Engine.Transform')"), "AddComponent: Engine.Transform cannot be added from Lua");
  EXPECT_EQ(ErrorOf("board:GetComponent('Nope')"),
            "bad argument #1 to 'Engine.SceneObject.GetComponent' (class (a class table or a registered class name) expected, got string "
            "'Nope')");
  EXPECT_EQ(ErrorOf("board:GetComponent(Engine.Time)"), "GetComponent: Engine.Time is not a component class");

  // Added from C++ to the host's own object and then pushed, so Lua meets it without ever having
  // named its type.
  lua->Set("unregistered", &host->AddComponent<Unregistered>());
  EXPECT_EQ(Eval<std::string>("tostring(unregistered)"), "LuaHost (Engine.Component)")
      << "a component class Lua does not know is a component";
  // Members of the base class work on it as on any other component.
  EXPECT_TRUE(Eval<bool>("unregistered.sceneObject == Engine.SceneObject.Find('LuaHost')"));
}

// Each frame advances the clock by 1/30 s, so three frames give 0.1 s. The real time since startup
// gives the same value, since it reads the manual clock too and not the computer's.
TEST_F(EngineTableTest, TimeFollowsTheManualClock) {
  Frames(3);
  EXPECT_EQ(Eval<int>("Engine.Time.frameCount"), 3);
  EXPECT_NEAR(Eval<double>("Engine.Time.time"), 0.1, 1e-9);
  EXPECT_NEAR(Eval<double>("Engine.Time.deltaTime"), 1.0 / 30, 1e-9);
  EXPECT_NEAR(Eval<double>("Engine.Time.realtimeSinceStartup"), 0.1, 1e-9);
  EXPECT_EQ(ErrorOf("Engine.Time.deltaTime = 1"), "property 'deltaTime' of Engine.Time is read-only");
}

// Settings made in Lua are read back through the C++ functions, which shows that both sides share
// one value. The second half then drives the frame loop itself instead of calling Frames.
TEST_F(EngineTableTest, ApplicationServicesAndQuitStopTheFrameLoopWithTheCode) {
  std::string opened;
  // Takes the URL in place of really opening it, and keeps it for the comparison below.
  Application::SetOpenUrlHandler([&](const std::string& url) { opened = url; });
  Run(R"(
    Engine.Application.targetFrameRate = 60
    Engine.Application.sleepTimeout = -1
    Engine.Application.OpenURL('https://example.invalid/mj/agreement/?type=yhxy')
  )");
  EXPECT_EQ(Application::targetFrameRate(), 60);
  EXPECT_EQ(Application::sleepTimeout(), -1);
  EXPECT_EQ(opened, "https://example.invalid/mj/agreement/?type=yhxy");
  EXPECT_TRUE(Eval<bool>("Engine.Application.platform == Engine.RuntimePlatform.LinuxPlayer"));
  EXPECT_EQ(Eval<std::string>("tostring(Engine.Application.platform)"), "LinuxPlayer");
  EXPECT_EQ(Eval<std::string>("Engine.Application.deviceUniqueIdentifier"), Application::deviceUniqueIdentifier());

  // Has to be there before the script registers its update function, which this component calls.
  host->AddComponent<UpdateManager>();
  Run("UpdateManager.RegisterUpdate(function() if Engine.Time.frameCount == 5 then Engine.Application.Quit(3) end end, nil)");
  // Run returns the code given to Quit. The frame count of 5 shows that the loop ended in the
  // frame that asked, long before 100.
  EXPECT_EQ(engine->Run(100), 3);
  EXPECT_EQ(engine->time().frameCount, 5u);
}

// The first load is complete when LoadScene returns, with no frame in between; the asynchronous
// one needs frames and a coroutine that waits for it.
TEST_F(EngineTableTest, ScenesLoadAtOnceOrPendingAndNotifyLua) {
  // The function given here fills the scene on each load; the Lobby object is how the test sees
  // that it ran.
  engine->scenes().RegisterScene("Hall", [] { SceneObject::Create("Lobby"); });
  Run(R"(
    M = Engine.SceneManagement
    events = {}
    M.SceneManager.OnSceneLoaded(function(scene, mode) events[#events + 1] = 'loaded ' .. scene.name .. ' ' .. tostring(mode) end)
    unloadId = M.SceneManager.OnSceneUnloaded(function(scene) events[#events + 1] = 'unloaded ' .. scene.name end)
    scene = M.SceneManager.LoadScene('Hall')
  )");
  EXPECT_EQ(Eval<std::string>("scene.name .. ' ' .. M.SceneManager.activeScene.name"), "Hall Hall");
  // The scene being replaced has no name, hence the gap before the semicolon. Its unloading is
  // reported before the new scene's loading.
  EXPECT_EQ(Eval<std::string>("table.concat(events, '; ')"), "unloaded ; loaded Hall Single");
  // The object that carries the Lua state outlives a load that replaces the scene; otherwise the
  // handlers could not have reported it.
  EXPECT_TRUE(Eval<bool>("Engine.SceneObject.Find('Lobby') ~= nil and Engine.SceneObject.Find('LuaHost') ~= nil"));

  // The handler is removed by the id its registration returned. The coroutine yields the operation
  // itself and goes on once the load is done.
  Run(R"(
    M.SceneManager.RemoveHandler(unloadId)
    StartCoroutine(function()
      local operation = M.SceneManager.LoadSceneAsync('Hall', M.LoadSceneMode.Additive)
      Yield(operation)
      asyncDone = operation.isDone and operation.scene.name
    end)
  )");
  Frames(2);
  EXPECT_EQ(Eval<std::string>("asyncDone"), "Hall");
  // An additive load keeps the first Hall, so the last event is the new scene's loading, with its
  // mode.
  EXPECT_EQ(Eval<std::string>("events[#events]"), "loaded Hall Additive");
  EXPECT_EQ(ErrorOf("M.SceneManager.LoadScene('Nowhere')"),
            "Scene 'Nowhere' couldn't be loaded: it is not registered and no bundle provides it");
}

// The handler's error is caught at the border between C++ and Lua: it goes to the log as an
// exception, and LoadScene carries on.
TEST_F(EngineTableTest, ALuaErrorInASceneHandlerIsReportedAndTheLoadCompletes) {
  engine->scenes().RegisterScene("Hall", [] {});
  Run("Engine.SceneManagement.SceneManager.OnSceneLoaded(function() error('handler broke') end)");
  Run("Engine.SceneManagement.SceneManager.LoadScene('Hall')");
  ASSERT_EQ(Exceptions().size(), 1u);
  // "test:1:" is the chunk's name and line, put in front by Lua's error function.
  EXPECT_EQ(Exceptions()[0].condition, "test:1: handler broke");
  EXPECT_EQ(engine->scenes().activeScene().name, "Hall");
  // Closes the Lua state while the engine lives on. A handler still registered would then call
  // into a closed state on the next load.
  lua.reset();
  engine->scenes().LoadScene("Hall");  // the closed state's handler is gone
  // Still the single exception from before: the second load reported nothing new.
  EXPECT_EQ(Exceptions().size(), 1u);
}

// The log functions take any value and write it as tostring would: a string as it is, a number as
// digits, an object by name and type. Each function has its own log type, and the order of the
// calls is kept.
TEST_F(EngineTableTest, DebugWritesToTheConsoleLog) {
  Run("Engine.Debug.Log('hello'); Engine.Debug.LogWarning(42); Engine.Debug.LogError(Engine.SceneObject.New('X'))");
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].condition, "hello");
  EXPECT_EQ(logged[0].type, LogType::Log);
  EXPECT_EQ(logged[1].condition, "42");
  EXPECT_EQ(logged[1].type, LogType::Warning);
  EXPECT_EQ(logged[2].condition, "X (Engine.SceneObject)");
  EXPECT_EQ(logged[2].type, LogType::Error);
}

}  // namespace
}  // namespace tilehaven
