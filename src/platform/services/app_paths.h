// The three directory roots of an app: writable data, built-in data and temporary cache.
#pragma once

#include <filesystem>
#include <string>

namespace tilehaven {

struct AppDirectories {
  std::filesystem::path persistentData;  // writable, kept across runs (downloaded projects, preferences)
  std::filesystem::path builtInData;     // shipped with the app, read-only
  std::filesystem::path temporaryCache;  // writable, may be cleared by the system (log files)
};

class AppPaths {
 public:
  // Defaults under $XDG_DATA_HOME and $XDG_CACHE_HOME (or ~/.local/share and ~/.cache), in a
  // folder "tilehaven/<appName>". Relative XDG values are ignored, as the XDG base directory rules
  // require; a directory whose base is not known either (HOME is not an absolute path) is left
  // empty: there is no default for it, and the caller has to be told one.
  static AppDirectories Defaults(const std::string& appName);

  static void Set(AppDirectories directories);
  // What was Set, else the defaults for "tilehaven"; std::logic_error when nothing was set and
  // a default is missing.
  static const AppDirectories& Get();

  static const std::filesystem::path& PersistentData() { return Get().persistentData; }
  static const std::filesystem::path& BuiltInData() { return Get().builtInData; }
  static const std::filesystem::path& TemporaryCache() { return Get().temporaryCache; }

  // Back to the defaults for "tilehaven"; part of the platform's process reset.
  static void Reset();
};

}  // namespace tilehaven
