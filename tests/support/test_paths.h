// Where tests find the source tree, the fixtures and the built executables.
#pragma once

#include <filesystem>
#include <string>

namespace tilehaven::test {

std::filesystem::path SourceDir();
std::filesystem::path FixturesDir();
std::filesystem::path BinaryDir();
// Full path of one of our executables ("tilehaven", "tilehaven-pack", "tilehaven-devserver").
std::filesystem::path Executable(const std::string& name);

// A fresh, empty folder removed again when the object dies.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

}  // namespace tilehaven::test
