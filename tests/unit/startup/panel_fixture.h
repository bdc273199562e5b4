// A fixture for the start-up panels: a fresh engine under the manual clock, the sample app's
// built-in resources and a "StartCanvas" to build the panel templates under.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/bundle/tree_assets.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/builtin_resources.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/hit_tester.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "startup/startup_component_types.h"
#include "support/engine_fixture.h"
#include "support/test_paths.h"

namespace startup_test {

// Derived fixtures call this SetUp() first and Build() afterwards, since building needs the
// resource root, the registered component types and the canvas. Paths for data and cache lie in a
// temporary folder of the test's own.
class PanelTest : public tilehaven::test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    tilehaven::AppPaths::Set({folder.path() / "data", folder.path() / "builtin", folder.path() / "cache"});
    tilehaven::BuiltInResources::SetRoot(tilehaven::test::SourceDir() / "sample" / "app" / "resources");
    // Templates name their components by type, such as "StartUpPanel", so the types have to be
    // known to the factory before a template is instantiated.
    RegisterStartupComponentTypes(tilehaven::ComponentFactory::Global());
    canvas = &tilehaven::SceneObject::Create("StartCanvas");
    canvas->AddComponent<tilehaven::RectTransform>();
    canvas->AddComponent<tilehaven::Canvas>();
    canvas->AddComponent<tilehaven::HitTester>();
  }

  // Builds a built-in template under the canvas and returns its panel component.
  template <class Panel>
  Panel& Build(const std::string& path) {
    auto panelTemplate = tilehaven::Resources::Load<tilehaven::ObjectTemplate>(path);
    if (!panelTemplate) throw std::runtime_error("no built-in template " + path);
    tilehaven::InstantiateResult built = tilehaven::InstantiateTemplate(panelTemplate->document(), &canvas->transform(), path);
    EXPECT_TRUE(built.ok()) << built.error;
    // ASSERT_* cannot be used in a function that returns a value. The expectation above records
    // the error, and the throw ends the test before the missing root is used.
    if (!built.ok()) throw std::runtime_error(built.error);
    // The Panel component must sit on the template's root object; children are not searched.
    return *built.root->GetComponent<Panel>();
  }

  // The path is relative to the panel's own object, with '/' between levels. Hidden children are
  // found too, which lets tests look at overlays that are not shown. A wrong path throws with the
  // path in the message.
  tilehaven::SceneObject& Child(tilehaven::Component& panel, const std::string& path) {
    tilehaven::Transform* found = panel.transform().Find(path);
    if (found == nullptr) throw std::runtime_error("no child " + path);
    return found->sceneObject();
  }
  std::string TextOf(tilehaven::Component& panel, const std::string& path) {
    return Child(panel, path).GetComponent<tilehaven::Text>()->text;
  }

  tilehaven::test::TemporaryFolder folder;
  tilehaven::SceneObject* canvas = nullptr;
};

}  // namespace startup_test
