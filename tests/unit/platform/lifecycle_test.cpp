// Component life-cycle order, activation, destroy and exception containment.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/scene_object.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

using Journal = std::vector<std::string>;

// Checks which component callbacks run, in what order and at which call. Recorder and LateOnly
// append "tag:callback" to the fixture's journal, and the tests change the scene, run frames and
// compare the whole list. Some callbacks come inside the call that causes them, such as Awake in
// AddComponent, while others wait for the next frame. The journal is therefore often cleared
// between steps, so that each comparison covers one step only.
class Recorder : public Component {
 public:
  Recorder(Journal& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
  std::string typeName() const override { return "Recorder"; }
  bool throwInUpdate = false;

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    Note("Update");
    // Thrown after the note, so the journal shows the update even when it fails.
    if (throwInUpdate) throw std::runtime_error("update failed");
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Note("Quit"); }

 private:
  void Note(const char* what) { journal_.push_back(tag_ + ":" + what); }
  Journal& journal_;
  std::string tag_;
};

// A class with a late update only: it never joins the update or fixed-step callbacks.
class LateOnly : public Component {
 public:
  LateOnly(Journal& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}

 protected:
  void LateUpdate() override { journal_.push_back(tag_ + ":LateUpdate"); }

 private:
  Journal& journal_;
  std::string tag_;
};

class LifecycleTest : public test::EngineTest {
 protected:
  Journal journal;
};

TEST_F(LifecycleTest, OrderFromAddToDestroy) {
  auto& object = SceneObject::Create("A");
  object.AddComponent<Recorder>(journal, "a");
  EXPECT_EQ(journal, (Journal{"a:Awake", "a:OnEnable"}));
  journal.clear();
  Frames(1);
  EXPECT_EQ(journal, (Journal{"a:Start", "a:Update", "a:LateUpdate"}));
  journal.clear();
  Destroy(object);
  EXPECT_TRUE(journal.empty()) << "destroy is deferred to the end of the frame";
  // The handle is taken while the object still exists; after the frame the reference is dead and
  // only the handle may be asked.
  Handle<SceneObject> handle = object.handle();
  EXPECT_TRUE(handle.alive());
  Frames(1);
  // An object marked for destruction still gets its full last frame, and is disabled before it is
  // destroyed.
  EXPECT_EQ(journal, (Journal{"a:Update", "a:LateUpdate", "a:OnDisable", "a:OnDestroy"}));
  EXPECT_FALSE(handle.alive());
}

TEST_F(LifecycleTest, FrameCallbacksKeepTheStartOrderThroughDestroys) {
  std::vector<SceneObject*> objects;
  for (int i = 0; i < 8; ++i) {
    auto& object = SceneObject::Create("O" + std::to_string(i));
    std::string tag = std::to_string(i);
    // Even numbers become Recorders and odd ones LateOnly, so the update list and the late update
    // list hold different members and are compacted differently.
    if (i % 2 == 0) {
      object.AddComponent<Recorder>(journal, "r" + tag);
    } else {
      object.AddComponent<LateOnly>(journal, "l" + tag);
    }
    objects.push_back(&object);
  }
  Frames(2);
  for (int i = 1; i < 6; ++i) Destroy(*objects[i]);  // more than a quarter: the lists compact
  Frames(1);
  SceneObject::Create("Late").AddComponent<Recorder>(journal, "r8");
  // Drops the Awake and OnEnable of r8, which ran inside AddComponent.
  journal.clear();
  Frames(2);
  // Destroying 1 to 5 leaves r0, r6 and l7, with r8 added behind them. All updates come before the
  // first late update, and l7 shows up in the late part only.
  EXPECT_EQ(journal,
            (Journal{"r8:Start", "r0:Update", "r6:Update", "r8:Update", "r0:LateUpdate", "r6:LateUpdate", "l7:LateUpdate", "r8:LateUpdate",
                     "r0:Update", "r6:Update", "r8:Update", "r0:LateUpdate", "r6:LateUpdate", "l7:LateUpdate", "r8:LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectsWakeOnFirstActivationAndPropagateToChildren) {
  auto& parent = SceneObject::Create("Parent");
  parent.SetActive(false);
  auto& child = SceneObject::Create("Child", &parent.transform());
  child.AddComponent<Recorder>(journal, "child");
  Frames(1);
  EXPECT_TRUE(journal.empty());

  parent.SetActive(true);
  // Adding the component under an inactive parent called nothing; activation makes up for the
  // Awake at once, without a frame.
  EXPECT_EQ(journal, (Journal{"child:Awake", "child:OnEnable"}));
  journal.clear();
  parent.SetActive(false);
  EXPECT_EQ(journal, (Journal{"child:OnDisable"}));
  journal.clear();
  Frames(1);
  EXPECT_TRUE(journal.empty()) << "no Start or Update while inactive";
  parent.SetActive(true);
  Frames(1);
  // Awake is not repeated on the second activation. Start comes only now, because no frame ran
  // while the child was active before.
  EXPECT_EQ(journal, (Journal{"child:OnEnable", "child:Start", "child:Update", "child:LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoUpdateButKeepsItsStart) {
  auto& object = SceneObject::Create("A");
  auto& recorder = object.AddComponent<Recorder>(journal, "a");
  Frames(1);
  recorder.SetEnabled(false);
  // Cleared after the switch, so that only what the following frames call is checked.
  journal.clear();
  Frames(2);
  EXPECT_TRUE(journal.empty());
  recorder.SetEnabled(true);
  Frames(1);
  // Start already ran in the first frame and does not come again after enabling.
  EXPECT_EQ(journal, (Journal{"a:OnEnable", "a:Update", "a:LateUpdate"}));
}

TEST_F(LifecycleTest, ExceptionInUpdateIsReportedAndTheLoopGoesOn) {
  auto& object = SceneObject::Create("Thrower");
  auto& thrower = object.AddComponent<Recorder>(journal, "t");
  thrower.throwInUpdate = true;
  SceneObject::Create("Other").AddComponent<Recorder>(journal, "o");
  Frames(2);
  auto exceptions = Exceptions();
  // One report per frame: a component that throws is neither disabled nor skipped in the next
  // frame.
  ASSERT_EQ(exceptions.size(), 2u);
  EXPECT_EQ(exceptions[0].condition, "update failed");
  EXPECT_NE(exceptions[0].stackTrace.find("Recorder.Update (Thrower)"), std::string::npos);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "o:Update"), 2);
  // The failed Update does not cost the thrower its LateUpdate in the same frame.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "t:LateUpdate"), 2);
}

TEST_F(LifecycleTest, HierarchyFindAndPaths) {
  auto& root = SceneObject::Create("Root");
  auto& panel = SceneObject::Create("Panel", &root.transform());
  auto& button = SceneObject::Create("Button", &panel.transform());
  EXPECT_EQ(root.transform().Find("Panel"), &panel.transform());
  // Find takes a path below the transform it is called on, without that transform's own name,
  // while path() starts at the root.
  EXPECT_EQ(root.transform().Find("Panel/Button"), &button.transform());
  EXPECT_EQ(root.transform().Find("Panel/Missing"), nullptr);
  EXPECT_EQ(button.transform().path(), "Root/Panel/Button");
  EXPECT_EQ(engine->FindObject("Button"), &button);
  panel.SetActive(false);
  // Button was never switched off itself; its inactive parent is enough to hide it.
  EXPECT_EQ(engine->FindObject("Button"), nullptr) << "global find sees active objects only";
  // Root under its own descendant would close a loop in the hierarchy.
  EXPECT_THROW(root.transform().SetParent(&button.transform()), std::logic_error);
}

TEST_F(LifecycleTest, DestroyImmediateTakesTheSubtreeAtOnce) {
  auto& root = SceneObject::Create("Root");
  auto& child = SceneObject::Create("Child", &root.transform());
  child.AddComponent<Recorder>(journal, "child");
  Handle<SceneObject> childHandle = child.handle();
  DestroyImmediate(root);
  // No frame is run, so both destroy callbacks came from inside the call, and the child got them
  // although only its parent was named.
  EXPECT_EQ(journal, (Journal{"child:Awake", "child:OnEnable", "child:OnDisable", "child:OnDestroy"}));
  EXPECT_FALSE(childHandle.alive());
  EXPECT_TRUE(engine->objects().empty());
}

TEST_F(LifecycleTest, PauseAndShutdownNotifyComponents) {
  SceneObject::Create("A").AddComponent<Recorder>(journal, "a");
  journal.clear();
  engine->SetApplicationPaused(true);
  engine->SetApplicationPaused(false);
  engine->Shutdown();
  // There is no Start, since no frame ran. Quit reaches the component while it is still enabled,
  // and only then is it disabled and destroyed.
  EXPECT_EQ(journal, (Journal{"a:Pause", "a:Resume", "a:Quit", "a:OnDisable", "a:OnDestroy"}));
}

}  // namespace
}  // namespace tilehaven
