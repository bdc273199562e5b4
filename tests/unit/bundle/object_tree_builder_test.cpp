// Building templates and scenes into scene objects: structure, transforms, the component hook,
// and components waking only once the whole tree is in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bundle/asset.h"
#include "platform/bundle/object_tree_builder.h"
#include "platform/bundle/tree_assets.h"
#include "platform/component.h"
#include "platform/scene_manager.h"
#include "platform/scene_object.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

// The root's Probe refers to a grandchild that is created after the root itself, so the reference
// can be resolved only once the whole tree exists. The scale has just two numbers on purpose, and
// "Hidden" starts inactive with a Probe that must not wake.
constexpr const char* kPanel = R"({"format": 1, "root": {
  "name": "Panel", "layer": 5,
  "components": [{"type": "Transform", "fields": {"localPosition": [1, 2, 3], "localScale": [2, 2]}},
                 {"type": "Probe", "fields": {"target": {"ref": "Body/Button"}}}],
  "children": [
    {"name": "Body", "children": [{"name": "Button", "components": [{"type": "Probe"}]}]},
    {"name": "Hidden", "active": false, "components": [{"type": "Probe"}]}
  ]}})";

// Records when it wakes and what its reference resolved to.
class Probe : public Component {
 public:
  // The list belongs to the fixture and is only referred to, so that several probes write into one
  // sequence and their order can be compared.
  explicit Probe(std::vector<std::string>& events) : events_(events) {}
  std::string typeName() const override { return "Probe"; }
  SceneObject* target = nullptr;

 protected:
  // The target's name goes into the event at the moment of waking; if the reference were set
  // later, the arrow part would be missing.
  void Awake() override { events_.push_back("awake " + sceneObject().name() + (target ? " -> " + target->name() : "")); }

 private:
  std::vector<std::string>& events_;
};

class ObjectTreeBuilderTest : public test::EngineTest {
 protected:
  ObjectTemplate Panel() {
    auto root = ParseTemplateTree(kPanel, "Panel.json");
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_TRUE(root.ok()) << root.error();
    return ObjectTemplate("Panel", kPanel, root.value(), AssetLifetime::Forever());
  }
  // A factory in miniature: Probe components, references resolved through the tree.
  void InstallProbeFactory() {
    // The hook is set through a static function and captures this fixture, so it must not be
    // called once the test object is gone.
    ObjectTreeBuilder::SetComponentHook([this](const BuiltTree& tree) {
      for (const BuiltTree::Entry& entry : tree.entries()) {
        // Runs for every entry, with or without components, so hookSaw records the full order of
        // the tree and whether any object was already active.
        hookSaw.push_back(entry.path + (entry.object->activeInHierarchy() ? " active" : " inactive"));
        for (const ComponentNode& component : entry.node->components) {
          if (component.type != "Probe") continue;
          Probe& probe = entry.object->AddComponent<Probe>(events);
          // The raw field text is searched for the path instead of being parsed. That is enough
          // here, because only the root's Probe mentions "Body/Button".
          if (component.fieldsJson.find("Body/Button") != std::string::npos) probe.target = tree.Find("Body/Button");
        }
      }
    });
  }
  std::vector<std::string> events;
  std::vector<std::string> hookSaw;
};

TEST_F(ObjectTreeBuilderTest, InstantiatesTheTreeUnderTheParentWithTransformFields) {
  SceneObject& canvas = SceneObject::Create("Canvas");
  SceneObject& copy = Panel().Instantiate(&canvas.transform());
  // Only the copy's name gets the "(Clone)" suffix; children keep theirs, and so paths such as
  // "Body/Button" still work below it.
  EXPECT_EQ(copy.name(), "Panel(Clone)");
  EXPECT_EQ(copy.transform().parent(), &canvas.transform());
  EXPECT_EQ(copy.layer(), 5);
  EXPECT_TRUE(copy.activeInHierarchy());
  EXPECT_EQ(copy.transform().localPosition, (Vector3{1, 2, 3}));
  // The template gives [2, 2]; the third part of a scale is filled with 1, not 0, so the object is
  // not flattened.
  EXPECT_EQ(copy.transform().localScale, (Vector3{2, 2, 1}));
  ASSERT_NE(copy.transform().Find("Body/Button"), nullptr);
  Transform* hidden = copy.transform().Find("Hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->sceneObject().activeSelf());
  // Siblings keep the order of the JSON array: "Body" is 0 and "Hidden" is 1.
  EXPECT_EQ(hidden->GetSiblingIndex(), 1);

  // Two copies are independent trees.
  SceneObject& second = Panel().Instantiate();
  EXPECT_EQ(second.transform().parent(), nullptr);
  EXPECT_NE(second.transform().Find("Body"), copy.transform().Find("Body"));
}

TEST_F(ObjectTreeBuilderTest, WithoutAFactoryOnlyTransformsAreBuiltAndAWarningSaysSoOnce) {
  // Depends on no component hook being set at this point. The template is built twice to show that
  // the warning is not repeated for the second copy.
  Panel().Instantiate();
  Panel().Instantiate();
  std::vector<std::string> warnings;
  for (const auto& message : logged) {
    if (message.type == LogType::Warning) warnings.push_back(message.condition);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Probe"), std::string::npos) << warnings[0];
  // The root's Probe was left out, yet the object itself was still made with the Transform fields'
  // component.
  EXPECT_EQ(engine->FindObject("Panel(Clone)")->components().size(), 1u);  // the transform
}

TEST_F(ObjectTreeBuilderTest, TheHookSeesTheInactiveTreeAndComponentsWakeAfterIt) {
  InstallProbeFactory();
  Panel().Instantiate();
  // The root's path is empty, which explains the leading space in the first item. Parents come
  // before their children, and a branch is finished before the next sibling begins. Even objects
  // that end up active are inactive while the hook runs.
  EXPECT_EQ(hookSaw, (std::vector<std::string>{" inactive", "Body inactive", "Body/Button inactive", "Hidden inactive"}));
  // Awake runs once everything exists, so the root's reference is already resolved; the
  // inactive child's component sleeps.
  EXPECT_EQ(events, (std::vector<std::string>{"awake Panel(Clone) -> Button", "awake Button"}));
}

TEST_F(ObjectTreeBuilderTest, AFailingHookLeavesNothingBehind) {
  ObjectTreeBuilder::SetComponentHook([](const BuiltTree&) { throw std::runtime_error("no such component type: Probe"); });
  EXPECT_THROW(Panel().Instantiate(), std::runtime_error);
  // The exception reaches the caller, and the objects made before the hook ran must be gone as
  // soon as Instantiate has been left, without waiting for a later frame.
  EXPECT_TRUE(engine->objects().empty());
}

TEST_F(ObjectTreeBuilderTest, ScenesBuildTheirTopLevelObjectsInTheLoadingScene) {
  InstallProbeFactory();
  // A scene has several top-level objects and no common root, so paths in its tree begin with a
  // top-level name and no entry has an empty path.
  auto objects = ParseSceneTree(R"({"format": 1, "objects": [
      {"name": "Body", "children": [{"name": "Button", "components": [{"type": "Probe"}]}]},
      {"name": "Camera", "active": false}]})",
                                "Room.scene.json");
  ASSERT_TRUE(objects.ok()) << objects.error();
  SceneAsset scene("Room", "", objects.value(), AssetLifetime::Forever());
  // The callback refers to the local scene asset, which therefore has to live until LoadScene
  // below has run it.
  engine->scenes().RegisterScene("Room", [&scene] { scene.Build(); });
  Scene room = engine->scenes().LoadScene("Room");

  EXPECT_EQ(hookSaw, (std::vector<std::string>{"Body inactive", "Body/Button inactive", "Camera inactive"}));
  // This Probe has no fields, so its target stays null and the event has no arrow.
  EXPECT_EQ(events, std::vector<std::string>{"awake Button"});
  ASSERT_EQ(engine->objects().size(), 3u);
  // Children are checked as well as top-level objects: Button has to carry the handle of the
  // loaded scene too.
  for (SceneObject* object : engine->objects()) EXPECT_EQ(object->sceneHandle(), room.handle) << object->name();
  // Index 2 is Camera, after Body and Button.
  EXPECT_FALSE(engine->objects()[2]->activeSelf());
}

TEST_F(ObjectTreeBuilderTest, MalformedTransformFieldsAreReportedAndLeftAlone) {
  auto root = ParseTemplateTree(R"({"format": 1, "root": {"name": "A",
      "components": [{"type": "Transform", "fields": {"localPosition": "up", "localScale": [3, 3, 3]}}]}})",
                                "A.json");
  ASSERT_TRUE(root.ok()) << root.error();
  SceneObject& copy = ObjectTemplate("A", "", root.value(), AssetLifetime::Forever()).Instantiate();
  // The unreadable position keeps its default of zero, while the valid scale in the same component
  // is still applied. One bad field costs neither its neighbours nor the object.
  EXPECT_EQ(copy.transform().localPosition, (Vector3{0, 0, 0}));
  EXPECT_EQ(copy.transform().localScale, (Vector3{3, 3, 3}));
  ASSERT_FALSE(logged.empty());
  // The log has to name the field, since Instantiate itself does not fail here.
  EXPECT_NE(logged[0].condition.find("localPosition"), std::string::npos) << logged[0].condition;
}

}  // namespace
}  // namespace tilehaven
