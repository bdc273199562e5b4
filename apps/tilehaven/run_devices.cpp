// The run's devices: native calls by frame, the control input, the debug console.
#include "run_devices.h"

#include <algorithm>
#include <stdexcept>

#include "control_input.h"
#include "diagnostics/DebugOptions.h"
#include "platform/debug/debug_console.h"
#include "platform/engine.h"
#include "platform/scene_manager.h"
#include "startup/app_settings.h"

namespace tilehaven::cli {

// Collects the device options and then runs them alongside the engine. ApplyDeviceOption takes one
// option at a time, CheckDeviceOptions looks for conflicts once all are in, and RunDevices opens
// the sound output, queues the native calls and starts the control input. What it hooks into the
// engine refers back to this object, so the engine must outlive it.
bool ApplyDeviceOption(DeviceOptions& options, const std::string& name, const std::string& value) {
  if (name == "--native") {
    options.native.push_back(ParseNativeCall(value));
  } else if (name == "--control") {
    if (value.empty()) throw std::invalid_argument("--control needs a named pipe, a file or - for standard input");
    options.control = value;
  } else if (name == "--audio") {
    options.audio = ParseAudioOutput(value);
    if (!options.audio) throw std::invalid_argument("--audio should be auto, none or wav:FILE, not \"" + value + "\"");
  } else {
    return false;
  }
  return true;
}

void CheckDeviceOptions(const DeviceOptions& options, bool terminalPresenter) {
  if (terminalPresenter && options.control == "-") {
    throw std::invalid_argument("--control - reads standard input, which --ui tty reads keys from; use a named pipe");
  }
}

namespace {

// The command line wins over the setting, and with neither a default spec is used. The setting is
// not even parsed when --audio was given, so a bad value there goes unnoticed in such a run.
AudioOutputSpec AudioChoice(const DeviceOptions& options, const AppSettings& settings) {
  if (options.audio) return *options.audio;
  if (!settings.Has("audio")) return {};
  std::optional<AudioOutputSpec> spec = ParseAudioOutput(settings.Text("audio"));
  if (!spec) throw std::runtime_error("app.json: \"audio\" should be auto, none or wav:FILE, not \"" + settings.Text("audio") + "\"");
  return *spec;
}

}  // namespace

RunDevices::RunDevices(Engine& engine, const DeviceOptions& options, const AppSettings& settings)
    : engine_(engine), native_(options.native) {
  audio_ = std::make_unique<AudioOutput>(engine_, AudioChoice(options, settings));
  // The hook looks only at the front, so the list must be in frame order. A stable sort keeps
  // calls for the same frame in the order they were given.
  std::stable_sort(native_.begin(), native_.end(), [](const NativeCall& a, const NativeCall& b) { return a.frame < b.frame; });
  if (!native_.empty()) {
    nativeHook_ = engine_.AddPresentationHook([this] {
      std::uint64_t frame = engine_.time().frameCount;
      // With calls for frames 1, 1 and 3, frame 1 sends two and the third waits. The "<=" also
      // sends a call whose frame number has already gone by.
      while (!native_.empty() && native_.front().frame <= frame) {
        SendNativeCall(native_.front().name, native_.front().param);
        native_.erase(native_.begin());
      }
    });
  }
  if (options.control) control_ = std::make_unique<ControlInput>(engine_, *options.control);

  if (settings.Has("debug_console_code")) DebugConsole::SetEntryCode(settings.Text("debug_console_code"));
  sceneHandler_ = engine_.scenes().OnSceneLoaded([this](const Scene&, LoadSceneMode) {
    // Later scene loads stop here, so the debug options start up just once.
    if (sceneHandler_ == 0) return;
    sceneHandler_ = 0;
    DebugOptions::OnStartup();
  });
}

RunDevices::~RunDevices() {
  // Zero means no hook was added, as in a run without --native. The removal comes before native_,
  // which the hook uses, is destroyed.
  if (nativeHook_ != 0) engine_.RemovePresentationHook(nativeHook_);
  if (sceneHandler_ != 0) engine_.scenes().RemoveHandler(sceneHandler_);
}

}  // namespace tilehaven::cli
