// What a run of `tilehaven run` has besides the app: the Android side played from outside
// (`--native`, `--control`), the debug console and the sound output (`--audio`).
//
// The options are taken here so that the command's own option table needs one hook:
// ApplyDeviceOption. RunDevices lives from just after the engine is made until after its
// shutdown: it schedules the --native calls (each sent in its frame, delivered at the start of
// the next), polls the control input, and sets the debug console up once the first scene has
// loaded. The sound output (`--audio`, else the setting "audio", else auto) is open for the
// whole run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native_calls.h"
#include "platform/audio/audio_output.h"

class AppSettings;

namespace tilehaven {
class Engine;
}

namespace tilehaven::cli {

class ControlInput;

struct DeviceOptions {
  std::vector<NativeCall> native;
  std::optional<std::string> control;
  std::optional<AudioOutputSpec> audio;
};

// Takes `--native`, `--control` and `--audio`; false for every other option. A bad value throws
// std::invalid_argument with the message for the user.
bool ApplyDeviceOption(DeviceOptions& options, const std::string& name, const std::string& value);
// Once every option is in: standard input cannot be both the terminal presenter's keyboard and
// the control input. Throws std::invalid_argument.
void CheckDeviceOptions(const DeviceOptions& options, bool terminalPresenter);

class RunDevices {
 public:
  RunDevices(Engine& engine, const DeviceOptions& options, const AppSettings& settings);
  ~RunDevices();
  RunDevices(const RunDevices&) = delete;
  RunDevices& operator=(const RunDevices&) = delete;

 private:
  Engine& engine_;
  std::vector<NativeCall> native_;
  std::unique_ptr<ControlInput> control_;
  std::unique_ptr<AudioOutput> audio_;
  std::uint64_t nativeHook_ = 0;
  std::uint64_t sceneHandler_ = 0;
};

}  // namespace tilehaven::cli
