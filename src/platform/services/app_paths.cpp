#include "platform/services/app_paths.h"

#include <cstdlib>
#include <optional>
#include <utility>

namespace tilehaven {
namespace {

std::filesystem::path FromEnvironment(const char* variable, const char* fallbackUnderHome) {
  if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/tmp") / fallbackUnderHome;
}

std::optional<AppDirectories>& Current() {
  static std::optional<AppDirectories> current;
  return current;
}

}  // namespace

AppDirectories AppPaths::Defaults(const std::string& appName) {
  AppDirectories directories;
  directories.persistentData = FromEnvironment("XDG_DATA_HOME", ".local/share") / "tilehaven" / appName;
  directories.temporaryCache = FromEnvironment("XDG_CACHE_HOME", ".cache") / "tilehaven" / appName;
  directories.builtInData = std::filesystem::current_path() / "builtin";
  return directories;
}

void AppPaths::Set(AppDirectories directories) { Current() = std::move(directories); }

const AppDirectories& AppPaths::Get() {
  auto& current = Current();
  if (!current) current = Defaults("tilehaven");
  return *current;
}

void AppPaths::Reset() { Current().reset(); }

}  // namespace tilehaven
