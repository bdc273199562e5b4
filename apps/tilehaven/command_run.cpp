// `tilehaven run APP_DIR ...`: runs an app directory from launch until the app quits.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app_pause.h"
#include "command_line.h"
#include "commands.h"
#include "diagnostics/LogUtil.h"
#include "diagnostics/diagnostics_component_types.h"
#include "lua_host/LuaBundleClient.h"
#include "lua_host/lua_host_component_types.h"
#include "lua_host/lua_host_install.h"
#include "lua_host/registrations/shell_bindings.h"
#include "native_bridge/NativeCallListenner.h"
#include "platform/bundle/tree_assets.h"
#include "platform/engine.h"
#include "platform/scene_manager.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "platform/services/builtin_resources.h"
#include "platform/services/console_log.h"
#include "platform/services/desktop_open_url.h"
#include "platform/services/file_system.h"
#include "platform/services/screen.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/presenter.h"
#include "platform/user_notices.h"
#include "platform/websocket/websocket_settings.h"
#include "quick_sdk_standin.h"
#include "resources/ResourceSignature.h"
#include "run_clock.h"
#include "run_devices.h"
#include "startup/AppConfig.h"
#include "startup/Game.h"
#include "startup/ILuaHost.h"
#include "startup/ProgramSettings.h"
#include "startup/app_settings.h"
#include "startup/startup_component_types.h"
#include "update_settings.h"
#include "user_directories.h"

namespace tilehaven::cli {
namespace {

namespace fs = std::filesystem;

// Parses the command line into one options value, loads app.json with the overrides, hands the
// results to process-wide services, then builds an engine and runs frames until the app quits, a
// signal arrives or the frame limit is reached. The order matters: directories and built-in
// resources are set before the engine exists, and component types are registered before the entry
// scene is built from them. Failures travel as exceptions up to RunRun, which turns them into a
// usage report or a message with an exit code. The signal handler only sets a flag, which a
// per-frame hook turns into a quit.
struct RunOptions {
  fs::path appDirectory;
  std::optional<fs::path> data;
  std::optional<fs::path> cache;
  // Left empty, Application keeps the platform it already has; ApplySettings sets one only when a
  // value was given.
  std::optional<RuntimePlatform> platform;
  PresenterKind ui = PresenterKind::Plain;
  ClockKind clock = ClockKind::Real;
  std::vector<std::string> presses;
  std::vector<std::string> assignments;
  // Stays 0 when --max-frames is absent, a value the option itself refuses because its lowest
  // accepted number is 1.
  std::uint64_t maxFrames = 0;
  DeviceOptions devices;
  std::vector<PauseAt> pauses;
};

// ---- the command line ----------------------------------------------------------------------

CommandLine Options(RunOptions& options, bool& haveDirectory) {
  // The handlers hold references to options and haveDirectory, so both must outlive the returned
  // line and its Parse call. RunRun keeps them as locals declared ahead of it.
  CommandLine line;
  line.Option("--data", "DIR", [&](const std::string& value) { options.data = value; })
      .Option("--cache", "DIR", [&](const std::string& value) { options.cache = value; })
      .Option("--platform", "NAME",
              [&](const std::string& value) {
                // Only names that ParseRuntimePlatform accepts pass here; there is no second
                // search by directory name as in the ready command.
                options.platform = ParseRuntimePlatform(value);
                if (!options.platform) throw UsageError("--platform: unknown platform \"" + value + "\"");
              })
      .Option("--ui", "KIND",
              [&](const std::string& value) {
                std::optional<PresenterKind> kind = ParsePresenterKind(value);
                if (!kind) throw UsageError("--ui should be tty, plain or none, not \"" + value + "\"");
                options.ui = *kind;
              })
      .Option("--clock", "KIND",
              [&](const std::string& value) {
                std::optional<ClockKind> kind = ParseClockKind(value);
                if (!kind) throw UsageError("--clock should be real or virtual, not \"" + value + "\"");
                options.clock = *kind;
              })
      .Option("--press", "PATH", [&](const std::string& value) { options.presses.push_back(value); })
      .Option("--set", "KEY=VALUE", [&](const std::string& value) { options.assignments.push_back(value); })
      .Option("--max-frames", "N",
              [&](const std::string& value) { options.maxFrames = WholeNumber("--max-frames", value, 1, UINT64_MAX); });
  // The Android side, the control input and the sound output (run_devices.h).
  auto device = [&options](const char* name) {
    // The inner handler refers to the caller's RunOptions, not to this factory lambda, so it stays
    // valid after Options returns. The name is a copied pointer to a string literal.
    return [&options, name](const std::string& value) {
      try {
        ApplyDeviceOption(options.devices, name, value);
      } catch (const std::invalid_argument& error) {
        // Rethrown as UsageError so that a bad device value is reported in the same way as a bad
        // value of the options above.
        throw UsageError(error.what());
      }
    };
  };
  line.Option("--native", "NAME=PARAM[@FRAME]", device("--native"))
      .Option("--control", "FIFO_OR_-", device("--control"))
      .Option("--audio", "auto|none|wav:FILE", device("--audio"))
      .Option("--pause-at", "FRAME:SECONDS", [&options](const std::string& value) {
        try {
          options.pauses.push_back(ParsePauseAt(value));
        } catch (const std::invalid_argument& error) {
          throw UsageError(error.what());
        }
      });
  line.Operands([&](const std::string& word) {
    // A flag rather than a test for an empty path: an empty word "" counts as the one operand too,
    // and RunApp then rejects it as a directory that does not exist.
    if (haveDirectory) throw UsageError("one app directory only; also got \"" + word + "\"");
    options.appDirectory = word;
    haveDirectory = true;
  });
  return line;
}

// A command line that is well formed but asks for something this shell cannot do (an unknown
// setting in --set).
class SettingError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// ---- signals -------------------------------------------------------------------------------

volatile std::sig_atomic_t receivedSignal = 0;

// Only stores the number, because a handler can interrupt the program at any point and very little
// is allowed inside one. The reaction is left to the presentation hook in RunApp.
void OnSignal(int signal) { receivedSignal = signal; }

// SIGINT and SIGTERM end the frame loop at the next frame, so the teardown runs as for a quit.
class SignalWatch {
 public:
  SignalWatch() {
    // Cleared before the handlers go in, so a signal left from an earlier watch cannot end this
    // run and one that arrives after installation is not lost.
    receivedSignal = 0;
    struct sigaction action {};
    // The structure starts zeroed, so SA_RESTART is not set: a blocking system call interrupted by
    // one of these signals can fail with EINTR instead of resuming.
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
  }
  // Puts back the dispositions saved by the constructor, also when RunApp is left by an exception.
  ~SignalWatch() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }
  // A copy would restore the saved dispositions a second time, perhaps over handlers installed in
  // between.
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

// ---- the app -------------------------------------------------------------------------------

AppSettings LoadSettings(const RunOptions& options) {
  tilehaven::Result<AppSettings> settings = AppSettings::FromFile(options.appDirectory / "app.json");
  if (!settings) throw std::runtime_error(settings.error());
  // Applied in command-line order and before CheckRequired, so a --set can supply a required
  // setting that app.json leaves out.
  for (const std::string& assignment : options.assignments) {
    // The separate type matters: RunRun reports a SettingError as bad usage (exit code 2), while
    // the runtime_errors here end as failed work (exit code 1).
    if (tilehaven::Status set = settings.value().Override(assignment); !set) throw SettingError(set.error());
  }
  if (tilehaven::Status complete = settings.value().CheckRequired(); !complete) throw std::runtime_error(complete.error());
  return std::move(settings).value();
}

// Turns a failed read into an exception, so that integer settings can be read directly inside an
// argument list.
int Required(const tilehaven::Result<int>& value) {
  if (!value) throw std::runtime_error(value.error());
  return value.value();
}

std::string FolderName(const fs::path& folder) {
  // For "apps/demo/" the normal form keeps the trailing slash and has an empty filename, so the
  // parent path is taken and the name is "demo". "." works the same way and gives the current
  // directory's name. Symbolic links are not resolved.
  fs::path normal = fs::absolute(folder).lexically_normal();
  if (normal.filename().empty()) normal = normal.parent_path();
  return normal.filename().string();
}

std::string Quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// The data and cache directories are made sure of before the engine starts: the log file lives
// in the cache, so an unusable one would leave the run without a word.
void SetDirectories(const RunOptions& options, const std::string& name, const fs::path& app) {
  // Absolute paths: the built-in data is read through web requests, which take no relative paths.
  Result<AppDirectories> directories = PrepareUserDirectories(options.data, options.cache, name, app / "builtin");
  if (!directories) throw std::runtime_error(directories.error());
  AppPaths::Set(directories.value());
}

// The start-up makes its panels from built-in resources; without them a run could only show a
// blank screen. Their loading errors are taken from the console log into one message.
void CheckStartUpResources(const fs::path& root) {
  if (!fs::is_directory(root)) {
    throw std::runtime_error("the app's built-in resources " + Quoted(root) + " are missing (its start-up panels are made from them)");
  }
  for (const char* path : {Game::kStartUpPanelResource, Game::kAgreementPanelResource}) {
    std::string reason;
    // The earlier output state is remembered and restored for each panel, so this probe does not
    // change whether the console log prints.
    bool output = ConsoleLog::OutputEnabled();
    ConsoleLog::SetOutputEnabled(false);
    ConsoleLog::SubscriptionId id = ConsoleLog::Subscribe([&reason](const std::string& condition, const std::string&, LogType type) {
      // Only the first error is kept; later ones do not overwrite it.
      if (type == LogType::Error && reason.empty()) reason = condition;
    });
    bool loaded = Resources::Load<ObjectTemplate>(path) != nullptr;
    // Must come before the end of the iteration, since the subscriber writes to the local variable
    // reason.
    ConsoleLog::Unsubscribe(id);
    ConsoleLog::SetOutputEnabled(output);
    if (!loaded) {
      throw std::runtime_error("the built-in resource \"" + std::string(path) + "\" of the start-up cannot be loaded from " + Quoted(root) +
                               (reason.empty() ? ": there is no such file" : ": " + reason));
    }
  }
}

// The game connections' limits and the CA file trusted besides the system's store.
void ApplyWebSocketSettings(const AppSettings& settings) {
  WebSocketSettings websocket;
  websocket.caFile = settings.Text("websocket_ca_file");
  if (!websocket.caFile.empty() && !fs::is_regular_file(websocket.caFile)) {
    throw std::runtime_error("websocket_ca_file: no such file \"" + websocket.caFile + "\"");
  }
  // The default is 16 * 1024 * 1024 = 16777216.
  int maxMessageSize = Required(settings.Integer("websocket_max_message_size", 16 * 1024 * 1024));
  int connectTimeout = Required(settings.Integer("websocket_connect_timeout_ms", 10000));
  // Tested while the values are still signed: -1 cast to std::size_t would become an enormous
  // limit. The throw also comes before SetDefaults, so rejected values never become the defaults.
  if (maxMessageSize <= 0 || connectTimeout <= 0) {
    throw std::runtime_error("websocket_max_message_size and websocket_connect_timeout_ms must be above 0");
  }
  websocket.maxMessageSize = static_cast<std::size_t>(maxMessageSize);
  websocket.connectTimeout = std::chrono::milliseconds(connectTimeout);
  WebSocketSettings::SetDefaults(websocket);
}

void ApplySettings(const RunOptions& options, const AppSettings& settings) {
  // The name picks the per-user directories and is the fallback for productName. Changing it, in
  // app.json or by --set, moves a run to other default directories.
  std::string name = settings.Text("name", FolderName(options.appDirectory));
  fs::path app = fs::absolute(options.appDirectory).lexically_normal();
  SetDirectories(options, name, app);
  // The root has to be set before the check that follows, which loads the start-up panels through
  // Resources.
  BuiltInResources::SetRoot(app / "resources");
  CheckStartUpResources(app / "resources");
  if (options.platform) Application::SetPlatform(*options.platform);
  Application::SetProductName(settings.Text("productName", name));
  Application::SetVersion(settings.Text("appVersion", "1.0.0"));
  // Guarded by Has so that without the setting the identifier is left alone rather than replaced
  // by an empty text.
  if (settings.Has("deviceId")) Application::SetDeviceUniqueIdentifier(settings.Text("deviceId"));
  Screen::SetSize(Required(settings.Integer("screen.width", Screen::kDefaultWidth)),
                  Required(settings.Integer("screen.height", Screen::kDefaultHeight)));

  AppConfig::url = settings.Text("url");
  AppConfig::agreementHost = settings.Text("agreementHost");
  // The same key and fallback as for Application::SetVersion above; change both together or the
  // two versions will disagree.
  AppConfig::app_version = settings.Text("appVersion", "1.0.0");
  ProgramSettings::Set(settings.ProgramSettings());
  ApplyWebSocketSettings(settings);
  ApplyUpdateSettings(settings);

  RegisterStartupComponentTypes(ComponentFactory::Global());
  OrvoGameLuaFramework::NativeCallListenner::Register(ComponentFactory::Global());
  RegisterDiagnosticsComponentTypes(ComponentFactory::Global());
  RegisterQuickSdkStandIn(QuickSdkAnswers::FromSettings(settings));
  OrvoGameLuaFramework::RegisterLuaHostComponentTypes(ComponentFactory::Global());
  OrvoGameLuaFramework::InstallLuaBundleClient(&tilehaven::lua::RegisterShellBindings);
}

void LoadEntryScene(Engine& engine, const fs::path& appDirectory) {
  fs::path file = appDirectory / "scene.json";
  std::string text = files::ReadText(file);
  // The scene builder returns nothing, so its error is carried out in this string and thrown after
  // LoadScene.
  std::string failure;
  engine.scenes().RegisterScene("Entry", [&] {
    SceneObjectsResult built = InstantiateSceneObjects(text, file.string());
    if (!built.ok()) failure = built.error;
  });
  engine.scenes().LoadScene("Entry");
  if (!failure.empty()) throw std::runtime_error(failure);
}

int RunApp(const RunOptions& options) {
  std::error_code status;
  // With the error_code overloads a path that cannot be examined yields false, not a
  // filesystem_error, so the user gets the messages written here.
  if (!fs::exists(options.appDirectory, status)) {
    throw std::runtime_error("the app directory " + Quoted(options.appDirectory) + " does not exist");
  }
  if (!fs::is_directory(options.appDirectory, status)) {
    throw std::runtime_error("the app directory " + Quoted(options.appDirectory) + " is not a directory");
  }
  AppSettings settings = LoadSettings(options);
  // A key that is there but unusable stops the run: it must never become a silent unsigned run.
  if (settings.Has("resource_public_key")) {
    tilehaven::Status key = OrvoABManager::ResourceSignature::SetPublicKey(settings.Text("resource_public_key"));
    if (!key) throw std::runtime_error("app.json: resource_public_key: " + key.error());
  } else {
    // The key is process-wide state, so one set earlier is removed explicitly when the settings
    // name none.
    OrvoABManager::ResourceSignature::ClearPublicKey();
  }
  InstallDesktopOpenUrlHandler();
  ApplySettings(options, settings);

  // Declared before the engine and so destroyed after it: the handlers stay in place through the
  // whole teardown.
  SignalWatch signals;
  Engine engine(MakeClock(options.clock));
  engine.MeasureFrameCpu(true);
  // Declared after the engine, so it is gone before the clock it was given.
  std::optional<LocalTimeFromClock> localTime;
  if (options.clock == ClockKind::Virtual) localTime.emplace(engine.clock());
  auto presenter = CreatePresenter(engine, {options.ui, nullptr, 0, 1, options.presses});
  engine.AddPresentationHook([] {
    // The shell convention for a run ended by a signal: SIGINT (2) gives 130 and SIGTERM (15)
    // gives 143.
    if (receivedSignal != 0) Application::Quit(128 + receivedSignal);
  });
  RunDevices devices(engine, options.devices, settings);
  AppPause pause(engine, options.pauses);
  // The hook refers to the local pause, which therefore has to live until the last frame has been
  // presented.
  engine.AddPresentationHook([&pause] { pause.EndOfFrame(); });
  // Loaded last, so that the presenter, the devices and the hooks are already there when the entry
  // objects are created.
  LoadEntryScene(engine, options.appDirectory);

  int code = engine.Run(options.maxFrames);
  // Read before Shutdown, so a quit requested only during teardown does not hide that the frame
  // limit ended the run.
  bool quit = Application::quitRequested().has_value();
  // OnApplicationQuit everywhere, then every object goes (the entry object closes the file log).
  engine.Shutdown();
  // Released before the message below is written, and ahead of the engine it was created for.
  presenter.reset();
  if (!quit) {
    std::cerr << "tilehaven run: stopped after " << options.maxFrames << " frames; the app had not quit\n";
    return kExitFrameLimit;
  }
  return code;
}

// Where to look when a run did not end cleanly: the file log holds what the panels do not say.
void PointToTheLog() {
  fs::path log = OrvoGameLuaFramework::LogUtil::LogFilePath();
  if (!log.empty()) std::cerr << "tilehaven run: the log of this run is " << log.string() << "\n";
}

}  // namespace

int RunRun(const Command& command, const Arguments& arguments) {
  RunOptions options;
  bool haveDirectory = false;
  CommandLine line = Options(options, haveDirectory);
  if (std::optional<int> done = line.Parse(command, arguments)) return *done;
  if (!haveDirectory) return ReportUsageError(command, "no app directory given");
  try {
    // Waits until parsing is over because it weighs the device options against --ui, and the
    // options may come in either order.
    CheckDeviceOptions(options.devices, options.ui == PresenterKind::Tty);
  } catch (const std::invalid_argument& error) {
    return ReportUsageError(command, error.what());
  }
  UserNotices::SetPrefix("tilehaven run: ");
  // Starts as a failure, so the general handler below only has to print its message.
  int code = kExitFailure;
  try {
    code = RunApp(options);
  } catch (const SettingError& error) {
    // This handler must stand before the one for std::exception, which would also match
    // SettingError. It returns at once, without pointing to a log.
    return ReportUsageError(command, error.what());
  } catch (const std::exception& error) {
    std::cerr << "tilehaven run: " << error.what() << "\n";
  }
  // Covers each nonzero result: a failure, the frame limit (3), a signal such as 130, or the app's
  // own code.
  if (code != 0) PointToTheLog();
  return code;
}

}  // namespace tilehaven::cli
