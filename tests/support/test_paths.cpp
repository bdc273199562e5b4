/*
 * Gives tests their fixed directories from build-time macros, finds built programs by trying a few
 * folders of the build tree in order, and owns scratch folders that last exactly as long as the
 * object holding them.
 */
#include "support/test_paths.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tilehaven::test {

std::filesystem::path SourceDir() { return TILEHAVEN_SOURCE_DIR; }
std::filesystem::path FixturesDir() { return TILEHAVEN_FIXTURES; }
std::filesystem::path BinaryDir() { return TILEHAVEN_BINARY_DIR; }

std::filesystem::path Executable(const std::string& name) {
  static const char* folders[] = {"apps", "apps/tilehaven", "apps/pack", "apps/devserver"};
  for (const char* folder : folders) {
    auto candidate = BinaryDir() / folder / name;
    if (std::filesystem::exists(candidate)) return candidate;
  }
  throw std::runtime_error("executable not built: " + name);
}

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tilehaven-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern must be writable and names the real folder
  // only after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // With an error_code a failed removal is dropped instead of thrown, since an exception leaving a
  // destructor would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tilehaven::test
