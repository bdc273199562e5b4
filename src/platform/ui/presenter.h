// UI presenters: show the UI model somewhere, once per frame, in the engine's presentation pass.
//
// Kinds (the shell's --ui option): "tty" draws the active canvases in a terminal and reads
// keys; "plain" writes one line per visible change to a stream, for logs and CI; "none" draws
// nothing. Every kind can also press controls by their object path, for runs without a person:
// the entries are taken in order, each pressed (a pointer click at its centre) in the first
// frame in which that control is shown, interactable and not covered, and then consumed.
//
// A presenter attaches itself to the engine when made and detaches when destroyed; it must be
// destroyed before the engine.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilehaven {

class Engine;
struct UiSnapshot;

enum class PresenterKind { None, Plain, Tty };

// "none", "plain", "tty"; none for anything else.
std::optional<PresenterKind> ParsePresenterKind(std::string_view name);
const char* PresenterKindName(PresenterKind kind);

struct PresenterOptions {
  PresenterKind kind = PresenterKind::None;
  std::ostream* out = nullptr;       // plain: where the lines go (standard output when none)
  int inputFd = 0;                   // tty: the keyboard
  int outputFd = 1;                  // tty: the screen
  std::vector<std::string> presses;  // object paths, "StartCanvas/StartUpPanel/errorObj/btn_retry"
};

class UiPresenter {
 public:
  virtual ~UiPresenter();
  UiPresenter(const UiPresenter&) = delete;
  UiPresenter& operator=(const UiPresenter&) = delete;

  PresenterKind kind() const { return kind_; }
  // The presses not done yet, in order.
  const std::deque<std::string>& pendingPresses() const { return presses_; }

 protected:
  UiPresenter(Engine& engine, PresenterKind kind, std::vector<std::string> presses);
  // Draws one frame; presses happen after it, so a drawn frame shows what was pressed.
  virtual void Present(const UiSnapshot& snapshot) = 0;
  // Told of each scripted press after it happened.
  virtual void Pressed(const std::string& path) { (void)path; }
  virtual bool needsSnapshot() const { return true; }
  // Whether the snapshot must tell which controls can be pressed (scripted presses always need it).
  virtual bool needsPressability() const { return true; }
  // Runs first in each frame, before the snapshot is taken (the terminal reads keys here).
  virtual void BeforeSnapshot() {}

 private:
  void Frame();
  void PressNext(const UiSnapshot& snapshot);

  Engine& engine_;
  PresenterKind kind_;
  std::deque<std::string> presses_;
  std::uint64_t hook_ = 0;
};

std::unique_ptr<UiPresenter> CreatePresenter(Engine& engine, PresenterOptions options);

}  // namespace tilehaven
