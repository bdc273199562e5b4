// The folder served read-only, looked up without ever leaving it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "unique_fd.h"

namespace tilehaven::devserver {

struct FileLookup {
  int status = 404;  // 200 with an open file, 403 for a path that leads out of the root, else 404
  UniqueFd file;
  std::uint64_t size = 0;
};

class StaticRoot {
 public:
  // Throws std::runtime_error when `folder` is not an existing directory.
  explicit StaticRoot(const std::filesystem::path& folder);

  // Opens the regular file at these segments (already free of ".."). Symbolic links are followed
  // only as long as they stay inside the root; directories are not listed (404).
  FileLookup Open(const std::vector<std::string>& segments) const;

 private:
  bool Contains(const std::filesystem::path& resolved) const;

  std::filesystem::path root_;  // canonical
};

}  // namespace tilehaven::devserver
