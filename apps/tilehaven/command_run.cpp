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
#include <vector>

#include "app_pause.h"
#include "commands.h"
#include "lua_host/lua_host_install.h"
#include "lua_host/registrations/shell_bindings.h"
#include "platform/engine.h"
#include "platform/scene_manager.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "platform/services/builtin_resources.h"
#include "platform/services/desktop_open_url.h"
#include "platform/services/file_system.h"
#include "platform/services/screen.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/template_instantiator.h"
#include "platform/ui/presenter.h"
#include "platform/websocket/websocket_settings.h"
#include "quick_sdk_standin.h"
#include "resources/ResourceSignature.h"
#include "startup/AppConfig.h"
#include "startup/app_settings.h"
#include "startup/startup_component_types.h"

namespace tilehaven::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: tilehaven run APP_DIR [--data DIR] [--cache DIR] [--platform NAME] [--ui tty|plain|none]\n"
    "                     [--press PATH]... [--set KEY=VALUE]... [--max-frames N] [--pause-at FRAME:SECONDS]...\n";

struct RunOptions {
  fs::path appDirectory;
  std::optional<fs::path> data;
  std::optional<fs::path> cache;
  std::optional<RuntimePlatform> platform;
  PresenterKind ui = PresenterKind::Plain;
  std::vector<std::string> presses;
  std::vector<std::string> assignments;
  std::uint64_t maxFrames = 0;
  std::vector<PauseAt> pauses;
};

class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// ---- the command line ----------------------------------------------------------------------

std::uint64_t FrameCount(const std::string& text) {
  std::size_t used = 0;
  unsigned long long value = 0;
  try {
    value = std::stoull(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || text[0] == '-' || value == 0) {
    throw UsageError("--max-frames needs a whole number above 0, not \"" + text + "\"");
  }
  return value;
}

void Apply(RunOptions& options, const std::string& name, const std::string& value) {
  if (name == "--data") {
    options.data = value;
  } else if (name == "--cache") {
    options.cache = value;
  } else if (name == "--platform") {
    options.platform = ParseRuntimePlatform(value);
    if (!options.platform) throw UsageError("--platform: unknown platform \"" + value + "\"");
  } else if (name == "--ui") {
    std::optional<PresenterKind> kind = ParsePresenterKind(value);
    if (!kind) throw UsageError("--ui should be tty, plain or none, not \"" + value + "\"");
    options.ui = *kind;
  } else if (name == "--press") {
    options.presses.push_back(value);
  } else if (name == "--set") {
    options.assignments.push_back(value);
  } else if (name == "--max-frames") {
    options.maxFrames = FrameCount(value);
  } else if (name == "--pause-at") {
    try {
      options.pauses.push_back(ParsePauseAt(value));
    } catch (const std::invalid_argument& error) {
      throw UsageError(error.what());
    }
  } else {
    throw UsageError("unknown option " + name);
  }
}

RunOptions Parse(const Arguments& arguments) {
  RunOptions options;
  bool haveDirectory = false;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument.rfind("--", 0) != 0) {
      if (haveDirectory) throw UsageError("one app directory only; also got \"" + argument + "\"");
      options.appDirectory = argument;
      haveDirectory = true;
      continue;
    }
    std::size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      Apply(options, argument.substr(0, equals), argument.substr(equals + 1));
    } else if (at + 1 < arguments.size()) {
      Apply(options, argument, arguments[++at]);
    } else {
      throw UsageError(argument + " needs a value");
    }
  }
  if (!haveDirectory) throw UsageError("no app directory given");
  return options;
}

// ---- signals -------------------------------------------------------------------------------

volatile std::sig_atomic_t receivedSignal = 0;

void OnSignal(int signal) { receivedSignal = signal; }

// SIGINT and SIGTERM end the frame loop at the next frame, so the teardown runs as for a quit.
class SignalWatch {
 public:
  SignalWatch() {
    receivedSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
  }
  ~SignalWatch() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
  }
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
  for (const std::string& assignment : options.assignments) {
    if (tilehaven::Status set = settings.value().Override(assignment); !set) throw UsageError(set.error());
  }
  if (tilehaven::Status complete = settings.value().CheckRequired(); !complete) throw std::runtime_error(complete.error());
  return std::move(settings).value();
}

int Required(const tilehaven::Result<int>& value) {
  if (!value) throw std::runtime_error(value.error());
  return value.value();
}

std::string FolderName(const fs::path& folder) {
  fs::path normal = fs::absolute(folder).lexically_normal();
  if (normal.filename().empty()) normal = normal.parent_path();
  return normal.filename().string();
}

// The game connections' limits and the CA file trusted besides the system's store.
void ApplyWebSocketSettings(const AppSettings& settings) {
  WebSocketSettings websocket;
  websocket.caFile = settings.Text("websocket_ca_file");
  if (!websocket.caFile.empty() && !fs::is_regular_file(websocket.caFile)) {
    throw std::runtime_error("websocket_ca_file: no such file \"" + websocket.caFile + "\"");
  }
  int maxMessageSize = Required(settings.Integer("websocket_max_message_size", 16 * 1024 * 1024));
  int connectTimeout = Required(settings.Integer("websocket_connect_timeout_ms", 10000));
  if (maxMessageSize <= 0 || connectTimeout <= 0) {
    throw std::runtime_error("websocket_max_message_size and websocket_connect_timeout_ms must be above 0");
  }
  websocket.maxMessageSize = static_cast<std::size_t>(maxMessageSize);
  websocket.connectTimeout = std::chrono::milliseconds(connectTimeout);
  WebSocketSettings::SetDefaults(websocket);
}

void ApplySettings(const RunOptions& options, const AppSettings& settings) {
  std::string name = settings.Text("name", FolderName(options.appDirectory));
  // Absolute paths: the built-in data is read through web requests, which take no relative paths.
  AppDirectories defaults = AppPaths::Defaults(name);
  fs::path app = fs::absolute(options.appDirectory).lexically_normal();
  AppPaths::Set({fs::absolute(options.data.value_or(defaults.persistentData)), app / "builtin",
                 fs::absolute(options.cache.value_or(defaults.temporaryCache))});
  BuiltInResources::SetRoot(app / "resources");
  if (options.platform) Application::SetPlatform(*options.platform);
  Application::SetProductName(settings.Text("productName", name));
  Application::SetVersion(settings.Text("appVersion", "1.0.0"));
  if (settings.Has("deviceId")) Application::SetDeviceUniqueIdentifier(settings.Text("deviceId"));
  Screen::SetSize(Required(settings.Integer("screen.width", Screen::kDefaultWidth)),
                  Required(settings.Integer("screen.height", Screen::kDefaultHeight)));

  AppConfig::url = settings.Text("url");
  AppConfig::agreementHost = settings.Text("agreementHost");
  AppConfig::app_version = settings.Text("appVersion", "1.0.0");
  ApplyWebSocketSettings(settings);

  RegisterStartupComponentTypes(ComponentFactory::Global());
  RegisterQuickSdkStandIn(Required(settings.Integer("android.channel", 0)));
  OrvoGameLuaFramework::InstallLuaBundleClient(&tilehaven::lua::RegisterShellBindings);
}

void LoadEntryScene(Engine& engine, const fs::path& appDirectory) {
  fs::path file = appDirectory / "scene.json";
  std::string text = files::ReadText(file);
  std::string failure;
  engine.scenes().RegisterScene("Entry", [&] {
    SceneObjectsResult built = InstantiateSceneObjects(text, "scene.json");
    if (!built.ok()) failure = built.error;
  });
  engine.scenes().LoadScene("Entry");
  if (!failure.empty()) throw std::runtime_error(file.string() + ": " + failure);
}

int RunApp(const RunOptions& options) {
  if (!fs::is_directory(options.appDirectory)) {
    throw std::runtime_error("app directory \"" + options.appDirectory.string() + "\" does not exist");
  }
  AppSettings settings = LoadSettings(options);
  // A key that is there but unusable stops the run: it must never become a silent unsigned run.
  if (settings.Has("resource_public_key")) {
    tilehaven::Status key = OrvoABManager::ResourceSignature::SetPublicKey(settings.Text("resource_public_key"));
    if (!key) throw std::runtime_error("app.json: resource_public_key: " + key.error());
  } else {
    OrvoABManager::ResourceSignature::ClearPublicKey();
  }
  InstallDesktopOpenUrlHandler();
  ApplySettings(options, settings);

  SignalWatch signals;
  Engine engine(std::make_unique<RealClock>());
  auto presenter = CreatePresenter(engine, {options.ui, nullptr, 0, 1, options.presses});
  engine.AddPresentationHook([] {
    if (receivedSignal != 0) Application::Quit(128 + receivedSignal);
  });
  AppPause pause(engine, options.pauses);
  engine.AddPresentationHook([&pause] { pause.EndOfFrame(); });
  LoadEntryScene(engine, options.appDirectory);

  int code = engine.Run(options.maxFrames);
  bool quit = Application::quitRequested().has_value();
  // OnApplicationQuit everywhere, then every object goes (the entry object closes the file log).
  engine.Shutdown();
  presenter.reset();
  if (!quit) {
    std::cerr << "tilehaven run: stopped after " << options.maxFrames << " frames; the app had not quit\n";
    return kExitFrameLimit;
  }
  return code;
}

}  // namespace

int RunRun(const Arguments& arguments) {
  RunOptions options;
  try {
    options = Parse(arguments);
  } catch (const UsageError& error) {
    std::cerr << "tilehaven run: " << error.what() << "\n" << kUsage;
    return kExitUsage;
  }
  try {
    return RunApp(options);
  } catch (const UsageError& error) {
    std::cerr << "tilehaven run: " << error.what() << "\n" << kUsage;
    return kExitUsage;
  }
}

}  // namespace tilehaven::cli
