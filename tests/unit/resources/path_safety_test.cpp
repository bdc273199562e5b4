// The safe-path-component check that guards every name from outside.
#include <gtest/gtest.h>

#include <string>

#include "platform/util/path_safety.h"
#include "resources/OrvoABTools.h"

namespace tilehaven {
namespace {

// Runs tables of names and paths through the two path checks. The component table goes through
// both the tilehaven function and its OrvoABTools counterpart, which must agree on each row.
TEST(IsSafePathComponent, Table) {
  const std::pair<std::string, bool> table[] = {
      {"lua", true},
      {"orvogameluaframework_lua.ab", true},
      {"Android", true},
      {"1.0.2", true},
      {"大厅", true},
      {"...", true},
      {".hidden", true},
      {"ab:c", true},
      {"1:x", true},
      {"a b", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/abs", false},
      {"a/", false},
      {"a\\b", false},
      {"..\\x", false},
      {"C:", false},
      {"c:x", false},
      {"Z:\\", false},
      {std::string("a\0b", 3), false},
      {std::string(1, '\0'), false},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {std::string(300, 'a') + ".ab", false},
      {"line\nbreak.ab", false},
      {"tab\t.ab", false},
      {"del\x7f", false},
  };
  // A colon is refused only after a single leading letter, as in "C:" or "c:x", so "ab:c" and
  // "1:x" pass. Length is limited to 255 bytes, and control characters are refused.
  for (const auto& [name, safe] : table) {
    EXPECT_EQ(IsSafePathComponent(name), safe) << '"' << name << '"';
    EXPECT_EQ(OrvoABManager::OrvoABTools::IsSafePathComponent(name), safe) << '"' << name << '"';
  }
}

TEST(IsSafeRelativePath, Table) {
  const std::pair<std::string, bool> table[] = {
      {"a", true},     {"text/Main.lua", true}, {"a/b/c", true},   {"", false},      {"/a", false},   {"a/", false},
      {"a//b", false}, {"../x", false},         {"a/../b", false}, {"a/./b", false}, {"C:/x", false}, {"a\\..\\b", false},
  };
  // Slashes may only separate non-empty parts, so a leading, trailing or doubled slash fails, as
  // does a "." or ".." part.
  for (const auto& [path, safe] : table) EXPECT_EQ(IsSafeRelativePath(path), safe) << '"' << path << '"';
}

}  // namespace
}  // namespace tilehaven
