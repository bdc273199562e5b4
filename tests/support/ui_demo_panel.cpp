// The demo panel of UI tests: its actions and how it is built.
#include "support/ui_demo_panel.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/scene_object.h"
#include "platform/services/application.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/hit_tester.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "support/test_paths.h"

namespace tilehaven::test {

void DemoPanelActions::OnRetry() {
  // Each handle is tested on its own, so a dialog that is gone does not keep the title from
  // changing.
  if (SceneObject* dialog = errorObj.get()) dialog->SetActive(false);
  if (Text* label = title.get()) label->text = "Retrying";
}

void DemoPanelActions::OnQuit() { Application::Quit(3); }
void DemoPanelActions::OnStart() { Application::Quit(7); }

void DemoPanelActions::OnProgress(float value) {
  // The cast cuts the fraction off instead of rounding: 0.5 gives "50%", 0.999 gives "99%".
  if (Text* label = text_progress.get()) label->text = std::to_string(static_cast<int>(value * 100)) + "%";
}

SceneObject& BuildDemoPanel() {
  ComponentFactory& factory = ComponentFactory::Global();
  // Registration comes before the template is instantiated, because templates name component types
  // and methods by text and the factory must know those names by then. The callback fills the
  // three handles from serialized fields of the same names.
  factory.Register<DemoPanelActions>("DemoPanelActions", [](DemoPanelActions& actions, const SerializedFields& fields) {
    fields.ReadReference("errorObj", actions.errorObj);
    fields.ReadReference("title", actions.title);
    fields.ReadReference("text_progress", actions.text_progress);
  });
  factory.RegisterMethod("DemoPanelActions", "OnRetry", &DemoPanelActions::OnRetry);
  factory.RegisterMethod("DemoPanelActions", "OnQuit", &DemoPanelActions::OnQuit);
  factory.RegisterMethod("DemoPanelActions", "OnStart", &DemoPanelActions::OnStart);
  factory.RegisterMethod("DemoPanelActions", "OnProgress", &DemoPanelActions::OnProgress);

  // The canvas has to exist first, as its transform is passed on as the parent of the panel.
  SceneObject& canvas = SceneObject::Create("StartCanvas");
  canvas.AddComponent<RectTransform>();
  canvas.AddComponent<Canvas>();
  canvas.AddComponent<HitTester>();
  std::ifstream file(FixturesDir() / "ui" / "demo_panel.json");
  std::stringstream text;
  text << file.rdbuf();
  InstantiateResult result = InstantiateTemplate(text.str(), &canvas.transform(), "ui/demo_panel.json");
  // The root is dereferenced only after this check. A template that cannot be built throws with
  // the instantiator's own message, so the calling test fails with the cause in its output.
  if (!result.ok()) throw std::runtime_error(result.error);
  return *result.root;
}

}  // namespace tilehaven::test
