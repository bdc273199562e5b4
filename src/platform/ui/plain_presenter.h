// The plain presenter: one line per visible change, for logs and CI.
//
// Lines, in this order within a frame:
//   ui: hidden PATH              an object that was visible is not any more (the topmost one)
//   ui: shown PATH               an object became visible (the topmost one of what appeared)
//   ui: text PATH "..."          a visible text appeared or changed
//   ui: button PATH "Label"      a button appeared or changed its label; " (disabled)" when
//                                it is not interactable
//   ui: toggle PATH on|off "Label"
//   ui: slider PATH 42%          a slider's value, in whole percent steps (truncated)
//   ui: input PATH "..."         an input field's text (or: (placeholder "...")), "_" when focused
//   ui: dropdown PATH "..."      a drop-down's caption
//   ui: press PATH               a scripted press was done
//   debug: ...                   the debug console's changes (platform/debug/console_lines.h)
// Texts are quoted with \" \\ \n \t escaped. An element that keeps changing is described at
// most once a second (with what it shows then), a slider also at every tenth of its range: a
// progress bar and its label make a handful of lines, not one per percent.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/debug/console_lines.h"
#include "platform/handle.h"
#include "platform/ui/presenter.h"

namespace tilehaven {

class SceneObject;
struct SnapshotElement;

class PlainPresenter : public UiPresenter {
 public:
  PlainPresenter(Engine& engine, std::ostream& out, std::vector<std::string> presses = {});

  // The line an element is described by, without the "ui: " prefix; empty for panels.
  static std::string Describe(const SnapshotElement& element);

 protected:
  void Present(const UiSnapshot& snapshot) override;
  void Pressed(const std::string& path) override;
  bool needsPressability() const override { return false; }

 private:
  struct Seen {
    Handle<SceneObject> object;
    const SceneObject* parent = nullptr;
    std::string path;
  };
  // The line last written for an element, when, and a slider's tenth then.
  struct Described {
    std::string line;
    double writtenAt = 0;
    int tenth = 0;
  };
  static constexpr double kQuietSeconds = 1.0;

  void ReportVisibility(const UiSnapshot& snapshot);
  void ReportElements(const UiSnapshot& snapshot);
  static bool DueNow(const SnapshotElement& element, const Described& before, double now);

  std::ostream& out_;
  std::map<const SceneObject*, Seen> visible_;
  std::map<const SceneObject*, Described> described_;
  ConsoleLines console_;
};

}  // namespace tilehaven
