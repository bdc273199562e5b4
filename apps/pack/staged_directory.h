// A directory built under a temporary name beside its target and moved into place at the end.
//
// Until Commit the target is untouched; destroying an uncommitted stage removes it, together
// with the parent directories the stage had to create. Commit replaces an existing target:
// the old one is moved aside, the new one renamed in, the old one removed. What is moved in is
// world-readable (see MakeWorldReadable).
#pragma once

#include <filesystem>
#include <vector>

namespace tilehaven::pack {

class StagedDirectory {
 public:
  explicit StagedDirectory(std::filesystem::path target);
  ~StagedDirectory();
  StagedDirectory(const StagedDirectory&) = delete;
  StagedDirectory& operator=(const StagedDirectory&) = delete;

  // Where to write the content meanwhile.
  const std::filesystem::path& path() const { return staging_; }
  const std::filesystem::path& target() const { return target_; }
  void Commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path staging_;
  std::vector<std::filesystem::path> createdParents_;  // innermost first
  bool committed_ = false;
};

// Creates the missing directories above `path` (and `path` itself) with mode 0755, returning
// those it made, innermost first, so that a failed build can take them away again.
std::vector<std::filesystem::path> CreateDirectories(const std::filesystem::path& path);
// Removes those of `directories` that are empty, in order.
void RemoveEmptyDirectories(const std::vector<std::filesystem::path>& directories);
// Makes `path` and everything below it readable by all: folders 0755, files 0644. A web server
// whose workers run as another user must be able to serve what the packer wrote.
void MakeWorldReadable(const std::filesystem::path& path);

}  // namespace tilehaven::pack
