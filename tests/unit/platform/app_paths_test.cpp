// The default directories follow the XDG base directory rules: absolute XDG values, else HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/services/app_paths.h"

namespace tilehaven {
namespace {

// Sets (or, with none, removes) environment variables for one scope.
class Environment {
 public:
  // May be called several times for one name: only the first call saves the old value, so the
  // destructor restores what was there before the scope began.
  void Set(const char* name, std::optional<std::string> value) {
    if (!saved_.contains(name)) {
      // The value is copied into a string, since the pointer from getenv may become invalid once
      // the variable is changed.
      const char* old = std::getenv(name);
      saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A saved nullopt means the variable did not exist, so it is removed again and not set to an
  // empty text.
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  // Maps each name to its value before the first Set, with nullopt for a variable that was absent.
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(AppPathsDefaults, FollowTheXdgRules) {
  struct Case {
    const char* what;
    std::optional<std::string> home, dataHome, cacheHome;
    std::string data, cache;  // expected; empty means no default
  };
  const Case cases[] = {
      {"absolute XDG values", "/home/p", "/xdg/data", "/xdg/cache", "/xdg/data/tilehaven/hall", "/xdg/cache/tilehaven/hall"},
      {"no XDG values", "/home/p", std::nullopt, std::nullopt, "/home/p/.local/share/tilehaven/hall", "/home/p/.cache/tilehaven/hall"},
      {"empty XDG values", "/home/p", "", "", "/home/p/.local/share/tilehaven/hall", "/home/p/.cache/tilehaven/hall"},
      {"relative XDG values are ignored", "/home/p", "data", "./cache", "/home/p/.local/share/tilehaven/hall",
       "/home/p/.cache/tilehaven/hall"},
      {"no HOME", std::nullopt, "/xdg/data", std::nullopt, "/xdg/data/tilehaven/hall", ""},
      {"a relative HOME", "home", "rel", std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each case starts from the process's own environment.
    Environment environment;
    environment.Set("HOME", c.home);
    environment.Set("XDG_DATA_HOME", c.dataHome);
    environment.Set("XDG_CACHE_HOME", c.cacheHome);
    AppDirectories defaults = AppPaths::Defaults("hall");
    // The two directories are judged separately: without HOME, an absolute XDG data path still
    // works while the cache has no default.
    EXPECT_EQ(defaults.persistentData.string(), c.data) << c.what;
    EXPECT_EQ(defaults.temporaryCache.string(), c.cache) << c.what;
  }
}

}  // namespace
}  // namespace tilehaven
