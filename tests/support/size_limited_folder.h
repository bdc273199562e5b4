// A folder on a tmpfs of a chosen size, to show what the shell does on a full disk.
//
// Mounting needs the right to (root in the test containers). Where it is missing, mounted() is
// false and reason() says why, for the test to skip with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tilehaven::test {

class SizeLimitedFolder {
 public:
  SizeLimitedFolder(std::filesystem::path path, std::uint64_t bytes);
  ~SizeLimitedFolder();
  SizeLimitedFolder(const SizeLimitedFolder&) = delete;
  SizeLimitedFolder& operator=(const SizeLimitedFolder&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::filesystem::path& path() const { return path_; }

  std::uint64_t FreeBytes() const;
  // Writes a filler file so that about `bytes` stay free.
  void LeaveFree(std::uint64_t bytes);

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace tilehaven::test
