// Application services: platform identity, frame rate, sleep time-out, device id, URLs, quit.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tilehaven {

// The platforms a build can claim to be. We run on Linux, but projects built for the phone
// are served and tested here by claiming Android.
enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer, WindowsPlayer, OSXPlayer, LinuxEditor, WindowsEditor, OSXEditor };

const char* RuntimePlatformName(RuntimePlatform platform);
// Parses a name as RuntimePlatformName writes it, case-insensitively; "Linux" also means LinuxPlayer.
std::optional<RuntimePlatform> ParseRuntimePlatform(const std::string& name);

class Application {
 public:
  static RuntimePlatform platform();
  static void SetPlatform(RuntimePlatform platform);
  static bool isEditor();

  // Frames per second the loop aims at; -1 means the default (30).
  static int targetFrameRate();
  static void SetTargetFrameRate(int framesPerSecond);
  static int effectiveFrameRate();

  // Screen sleep time-out in seconds; -1 means never sleep. Kept as state: there is no screen.
  static int sleepTimeout();
  static void SetSleepTimeout(int seconds);

  // Stable per machine and app unless overridden (bots and load tests give each instance its own).
  static std::string deviceUniqueIdentifier();
  static void SetDeviceUniqueIdentifier(std::string id);

  static std::string productName();
  static void SetProductName(std::string name);
  static std::string version();
  static void SetVersion(std::string version);

  // Opening an address outside the app goes to the installed handler; without one it is logged.
  using OpenUrlHandler = std::function<void(const std::string& url)>;
  static void OpenURL(const std::string& url);
  static void SetOpenUrlHandler(OpenUrlHandler handler);

  // Asks the frame loop to stop after the current frame with this exit code.
  static void Quit(int exitCode = 0);
  static std::optional<int> quitRequested();

  static void Reset();
};

}  // namespace tilehaven
