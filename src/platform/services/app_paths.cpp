// The app's directory roots and their XDG defaults.
#include "platform/services/app_paths.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tilehaven {
namespace {

// An environment variable that holds an absolute path; relative ones are ignored, as the XDG
// base directory rules require (a relative one would write below the current directory).
std::optional<std::filesystem::path> AbsoluteFromEnvironment(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// The XDG base directory, else the folder under HOME; empty when neither is absolute.
std::filesystem::path BaseDirectory(const char* variable, const char* fallbackUnderHome) {
  if (std::optional<std::filesystem::path> value = AbsoluteFromEnvironment(variable)) return *value;
  if (std::optional<std::filesystem::path> home = AbsoluteFromEnvironment("HOME")) return *home / fallbackUnderHome;
  return {};
}

std::filesystem::path Below(const std::filesystem::path& base, const std::string& appName) {
  return base.empty() ? base : base / "tilehaven" / appName;
}

std::optional<AppDirectories>& Current() {
  static std::optional<AppDirectories> current;
  return current;
}

}  // namespace

AppDirectories AppPaths::Defaults(const std::string& appName) {
  AppDirectories directories;
  directories.persistentData = Below(BaseDirectory("XDG_DATA_HOME", ".local/share"), appName);
  directories.temporaryCache = Below(BaseDirectory("XDG_CACHE_HOME", ".cache"), appName);
  directories.builtInData = std::filesystem::current_path() / "builtin";
  return directories;
}

void AppPaths::Set(AppDirectories directories) { Current() = std::move(directories); }

const AppDirectories& AppPaths::Get() {
  auto& current = Current();
  if (!current) {
    AppDirectories defaults = Defaults("tilehaven");
    if (defaults.persistentData.empty() || defaults.temporaryCache.empty()) {
      throw std::logic_error("AppPaths: no directories were set and there are no defaults (HOME is not an absolute path)");
    }
    current = std::move(defaults);
  }
  return *current;
}

void AppPaths::Reset() { Current().reset(); }

}  // namespace tilehaven
