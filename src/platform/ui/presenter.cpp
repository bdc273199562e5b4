// The presenter base: the frame hook, scripted presses, and the choice of kind.
#include "platform/ui/presenter.h"

#include <iostream>

#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/ui/plain_presenter.h"
#include "platform/ui/pointer.h"
#include "platform/ui/tty_presenter.h"
#include "platform/ui/ui_snapshot.h"

namespace tilehaven {
namespace {

// Drives a presenter from a hook that the engine runs in its presentation pass. Frame takes a
// snapshot, hands it to Present, and then does at most one scripted press, taken from the front of
// the queue. All kinds share this path, including the one that draws nothing, and CreatePresenter
// picks the kind from the options.
class NonePresenter : public UiPresenter {
 public:
  NonePresenter(Engine& engine, std::vector<std::string> presses) : UiPresenter(engine, PresenterKind::None, std::move(presses)) {}

 protected:
  void Present(const UiSnapshot&) override {}
  // Once the queue is empty, Frame stops before the cost of a snapshot.
  bool needsSnapshot() const override { return !pendingPresses().empty(); }
};

}  // namespace

std::optional<PresenterKind> ParsePresenterKind(std::string_view name) {
  if (name == "none") return PresenterKind::None;
  if (name == "plain") return PresenterKind::Plain;
  if (name == "tty") return PresenterKind::Tty;
  return std::nullopt;
}

const char* PresenterKindName(PresenterKind kind) {
  switch (kind) {
    case PresenterKind::None: return "none";
    case PresenterKind::Plain: return "plain";
    case PresenterKind::Tty: return "tty";
  }
  return "none";
}

UiPresenter::UiPresenter(Engine& engine, PresenterKind kind, std::vector<std::string> presses)
    : engine_(engine), kind_(kind), presses_(presses.begin(), presses.end()) {
  // The callback holds `this` and makes virtual calls, so it must not run before the derived
  // constructor is done.
  hook_ = engine_.AddPresentationHook([this] { Frame(); });
}

// Removing the hook uses the engine reference, so the engine must still exist here.
UiPresenter::~UiPresenter() { engine_.RemovePresentationHook(hook_); }

void UiPresenter::Frame() {
  BeforeSnapshot();
  if (!needsSnapshot()) return;
  // Waiting presses force the pressability check even when the presenter has no use for it,
  // because PressNext relies on `pressable`.
  UiSnapshot snapshot = TakeUiSnapshot(needsPressability() || !presses_.empty());
  Present(snapshot);
  PressNext(snapshot);
}

void UiPresenter::PressNext(const UiSnapshot& snapshot) {
  if (presses_.empty()) return;
  for (const SnapshotElement& element : snapshot.elements) {
    // Only the front entry is looked for; later ones wait until it has been pressed.
    if (element.path != presses_.front() || !element.pressable) continue;
    SceneObject* object = element.object.get();
    // The entry stays queued and is tried again in a later frame.
    if (object == nullptr) return;
    // Copied because pop_front destroys the string, which Pressed still needs.
    std::string path = presses_.front();
    presses_.pop_front();
    Pointer::Click(*object);
    Pressed(path);
    return;
  }
}

std::unique_ptr<UiPresenter> CreatePresenter(Engine& engine, PresenterOptions options) {
  switch (options.kind) {
    case PresenterKind::Plain:
      return std::make_unique<PlainPresenter>(engine, options.out != nullptr ? *options.out : std::cout, std::move(options.presses));
    case PresenterKind::Tty: return std::make_unique<TtyPresenter>(engine, options.inputFd, options.outputFd, std::move(options.presses));
    case PresenterKind::None: break;
  }
  return std::make_unique<NonePresenter>(engine, std::move(options.presses));
}

}  // namespace tilehaven
