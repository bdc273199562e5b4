// A start-up-like panel with an error dialog for UI tests, built from the fixture template
// "ui/demo_panel.json" under a canvas "StartCanvas".
//
// The dialog (errorObj) covers the start button. Its retry button hides the dialog and sets the
// title to "Retrying"; its quit button quits with code 3; the start button quits with code 7;
// the slider's value-changed event writes the percentage into text_progress.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/handle.h"

namespace tilehaven {
class SceneObject;
class Text;
}  // namespace tilehaven

namespace tilehaven::test {

class DemoPanelActions : public Component {
 public:
  std::string typeName() const override { return "DemoPanelActions"; }
  Handle<SceneObject> errorObj;
  Handle<Text> title;
  Handle<Text> text_progress;

  void OnRetry();
  void OnQuit();
  void OnStart();
  void OnProgress(float value);
};

// Makes the canvas and the panel; the panel's root, "StartCanvas/DemoPanel".
SceneObject& BuildDemoPanel();

}  // namespace tilehaven::test
