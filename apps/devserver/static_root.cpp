// File lookup below the served root.
#include "static_root.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace tilehaven::devserver {

// Turns path segments into an open file below a root that is fixed at construction. The root is
// made canonical once, so that each lookup can compare it with an equally canonical candidate. A
// bad root throws, while a failed lookup comes back as a status.
StaticRoot::StaticRoot(const std::filesystem::path& folder) {
  std::error_code error;
  root_ = std::filesystem::canonical(folder, error);
  if (error || !std::filesystem::is_directory(root_, error)) {
    throw std::runtime_error("--root " + folder.string() + ": not an existing directory");
  }
}

bool StaticRoot::Contains(const std::filesystem::path& resolved) const {
  // Compares whole path components, not characters: the root /srv/www contains /srv/www/a but not
  // /srv/www2/a.
  auto [root_end, resolved_end] = std::mismatch(root_.begin(), root_.end(), resolved.begin(), resolved.end());
  return root_end == root_.end();
}

FileLookup StaticRoot::Open(const std::vector<std::string>& segments) const {
  FileLookup lookup;
  std::filesystem::path candidate = root_;
  for (const std::string& segment : segments) candidate /= segment;

  // Resolve every symbolic link first, then check where the path really ends up.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(candidate, error);
  if (error) return lookup;
  if (!Contains(resolved)) {
    lookup.status = 403;
    return lookup;
  }
  // The resolved path holds no links, so O_NOFOLLOW fails only if its last component has become
  // one since.
  UniqueFd file(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return lookup;
  lookup.status = 200;
  lookup.file = std::move(file);
  lookup.size = static_cast<std::uint64_t>(info.st_size);
  return lookup;
}

}  // namespace tilehaven::devserver
