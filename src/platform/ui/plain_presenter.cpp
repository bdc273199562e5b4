// Line-per-change output of the UI for logs and CI.
#include "platform/ui/plain_presenter.h"

#include <ostream>
#include <set>

#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/ui/ui_snapshot.h"

namespace tilehaven {
namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      default: quoted += c;
    }
  }
  return quoted + "\"";
}

int Percent(float fraction) { return static_cast<int>(fraction * 100 + 1e-4f); }
int Tenth(float fraction) { return Percent(fraction) / 10; }

// Whether an entry still names the object it was made for (the address may be reused).
bool Same(const Handle<SceneObject>& handle, const SceneObject* key) { return handle.get() == key; }

}  // namespace

PlainPresenter::PlainPresenter(Engine& engine, std::ostream& out, std::vector<std::string> presses)
    : UiPresenter(engine, PresenterKind::Plain, std::move(presses)), out_(out) {}

std::string PlainPresenter::Describe(const SnapshotElement& element) {
  switch (element.kind) {
    case ElementKind::Panel: return {};
    case ElementKind::Text: return "text " + element.path + " " + Quote(element.text);
    case ElementKind::Button: return "button " + element.path + " " + Quote(element.text) + (element.interactable ? "" : " (disabled)");
    case ElementKind::Toggle:
      return "toggle " + element.path + (element.isOn ? " on " : " off ") + Quote(element.text) +
             (element.interactable ? "" : " (disabled)");
    case ElementKind::Slider: return "slider " + element.path + " " + std::to_string(Percent(element.fraction)) + "%";
    case ElementKind::InputField:
      return "input " + element.path + " " + (element.placeholder ? "(placeholder " + Quote(element.text) + ")" : Quote(element.text)) +
             (element.focused ? " _" : "");
    case ElementKind::Dropdown: return "dropdown " + element.path + " " + Quote(element.text);
  }
  return {};
}

void PlainPresenter::ReportVisibility(const UiSnapshot& snapshot) {
  std::map<const SceneObject*, Seen> now;
  for (const VisibleObject& visible : snapshot.objects) {
    if (const SceneObject* object = visible.object.get()) now[object] = {visible.object, visible.parent, visible.path};
  }
  auto gone = [&now](const SceneObject* key, const Seen& seen) {
    auto found = now.find(key);
    return !Same(seen.object, key) || found == now.end();
  };
  std::set<const SceneObject*> hidden;
  for (const auto& [key, seen] : visible_) {
    if (gone(key, seen)) hidden.insert(key);
  }
  // Only the topmost of what disappeared or appeared together is reported.
  for (const auto& [key, seen] : visible_) {
    if (hidden.contains(key) && !hidden.contains(seen.parent)) out_ << "ui: hidden " << seen.path << "\n";
  }
  std::set<const SceneObject*> shown;
  for (const auto& [key, seen] : now) {
    auto before = visible_.find(key);
    if (before == visible_.end() || hidden.contains(key)) shown.insert(key);
  }
  for (const VisibleObject& visible : snapshot.objects) {
    const SceneObject* key = visible.object.get();
    if (key != nullptr && shown.contains(key) && !shown.contains(visible.parent)) out_ << "ui: shown " << visible.path << "\n";
  }
  visible_ = std::move(now);
}

// Whether a changed element's line is written now. Something that changes again and again (a
// progress bar, its label, a countdown) would fill the log with one line per frame: it is written
// at most once a second, with what it shows then; a slider also whenever it reaches another
// tenth of its range (so 0 % and 100 % always show). A change after a quiet second shows at once.
bool PlainPresenter::DueNow(const SnapshotElement& element, const Described& before, double now) {
  if (now - before.writtenAt >= kQuietSeconds) return true;
  return element.kind == ElementKind::Slider && Tenth(element.fraction) != before.tenth;
}

void PlainPresenter::ReportElements(const UiSnapshot& snapshot) {
  const double now = Time::realtimeSinceStartup();
  std::map<const SceneObject*, Described> seen;
  for (const SnapshotElement& element : snapshot.elements) {
    const SceneObject* key = element.object.get();
    std::string line = Describe(element);
    if (key == nullptr || line.empty()) continue;
    auto before = described_.find(key);
    if (before == described_.end()) {
      out_ << "ui: " << line << "\n";
      seen[key] = {std::move(line), now, Tenth(element.fraction)};
    } else if (before->second.line != line && DueNow(element, before->second, now)) {
      out_ << "ui: " << line << "\n";
      seen[key] = {std::move(line), now, Tenth(element.fraction)};
    } else {
      seen[key] = before->second;
    }
  }
  described_ = std::move(seen);
}

void PlainPresenter::Present(const UiSnapshot& snapshot) {
  ReportVisibility(snapshot);
  ReportElements(snapshot);
  console_.Report(out_);
  out_.flush();
}

void PlainPresenter::Pressed(const std::string& path) {
  out_ << "ui: press " << path << "\n";
  out_.flush();
}

}  // namespace tilehaven
