/*
 * Keeps the app's process-wide settings in one static record, which the getters and setters of
 * Application read and write. Most setters store what they are given unchecked, and the readers
 * apply the rules: effectiveFrameRate replaces unusable rates, and deviceUniqueIdentifier works
 * out an id when none is stored. Quit stops nothing by itself; it records an exit code that
 * quitRequested reports to whoever asks. Reset swaps in a fresh record, so a new setting needs
 * only a default value to be covered by it.
 */
#include "platform/services/application.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

#include "platform/services/console_log.h"

namespace tilehaven {
namespace {

constexpr int kDefaultFrameRate = 30;

struct ApplicationState {
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  int targetFrameRate = -1;
  int sleepTimeout = -2;  // the system setting, as on a phone
  // Empty until an id is set or first asked for.
  std::optional<std::string> deviceId;
  std::string productName = "tilehaven";
  std::string version = "1.0.0";
  Application::OpenUrlHandler openUrl;
  // Optional, so that a request to quit with code 0 differs from no request.
  std::optional<int> quitCode;
};

ApplicationState& State() {
  static ApplicationState state;
  return state;
}

// The size must equal the number of rows: a missing row would leave a null name, which
// ParseRuntimePlatform would try to turn into a string.
constexpr std::array<std::pair<RuntimePlatform, const char*>, 8> kNames{{
    {RuntimePlatform::LinuxPlayer, "LinuxPlayer"},
    {RuntimePlatform::Android, "Android"},
    {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer"},
    {RuntimePlatform::OSXPlayer, "OSXPlayer"},
    {RuntimePlatform::LinuxEditor, "LinuxEditor"},
    {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::OSXEditor, "OSXEditor"},
}};

std::string Lowercase(std::string text) {
  // Taking unsigned char matters: std::tolower is undefined for the negative values a plain char
  // can have.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string MachineDeviceId() {
  std::ifstream file("/etc/machine-id");
  std::string id;
  std::getline(file, id);
  // A file that is missing or starts with an empty line leaves the id empty, and a fixed text
  // takes its place.
  if (id.empty()) id = "00000000000000000000000000000000";
  // Salted with the product so that two apps on one machine do not share an id.
  std::size_t salt = std::hash<std::string>{}(State().productName);
  std::ostringstream out;
  out << id << '-' << std::hex << salt;
  return out.str();
}

}  // namespace

const char* RuntimePlatformName(RuntimePlatform platform) {
  for (const auto& [value, name] : kNames) {
    if (value == platform) return name;
  }
  return "LinuxPlayer";
}

std::optional<RuntimePlatform> ParseRuntimePlatform(const std::string& name) {
  std::string wanted = Lowercase(name);
  // The one alias. It needs its own test because the table holds only the full name "LinuxPlayer".
  if (wanted == "linux") return RuntimePlatform::LinuxPlayer;
  for (const auto& [value, text] : kNames) {
    if (Lowercase(text) == wanted) return value;
  }
  return std::nullopt;
}

RuntimePlatform Application::platform() { return State().platform; }
void Application::SetPlatform(RuntimePlatform platform) { State().platform = platform; }
bool Application::isEditor() {
  RuntimePlatform p = State().platform;
  return p == RuntimePlatform::LinuxEditor || p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor;
}

int Application::targetFrameRate() { return State().targetFrameRate; }
void Application::SetTargetFrameRate(int framesPerSecond) { State().targetFrameRate = framesPerSecond; }
// Zero and every negative rate give the default: -1 becomes 30, while 60 stays 60.
int Application::effectiveFrameRate() {
  int rate = State().targetFrameRate;
  return rate > 0 ? rate : kDefaultFrameRate;
}

int Application::sleepTimeout() { return State().sleepTimeout; }
void Application::SetSleepTimeout(int seconds) { State().sleepTimeout = seconds; }

// The id is worked out once and then kept. The product name is part of it, so SetProductName
// changes the id only when called before the first request.
std::string Application::deviceUniqueIdentifier() {
  ApplicationState& state = State();
  if (!state.deviceId) state.deviceId = MachineDeviceId();
  return *state.deviceId;
}
void Application::SetDeviceUniqueIdentifier(std::string id) { State().deviceId = std::move(id); }

std::string Application::productName() { return State().productName; }
void Application::SetProductName(std::string name) { State().productName = std::move(name); }
std::string Application::version() { return State().version; }
void Application::SetVersion(std::string version) { State().version = std::move(version); }

void Application::OpenURL(const std::string& url) {
  if (State().openUrl) {
    State().openUrl(url);
  } else {
    ConsoleLog::Warning("OpenURL: no handler installed, not opening " + url);
  }
}
void Application::SetOpenUrlHandler(OpenUrlHandler handler) { State().openUrl = std::move(handler); }

void Application::Quit(int exitCode) {
  // The first request wins: teardown code that quits again must not change the exit code.
  if (!State().quitCode) State().quitCode = exitCode;
}
std::optional<int> Application::quitRequested() { return State().quitCode; }

// Also drops the URL handler, a recorded quit and an overridden device id, and the platform is
// LinuxPlayer again.
void Application::Reset() { State() = ApplicationState{}; }

}  // namespace tilehaven
