// Mounting and filling a size-limited tmpfs.
#include "support/size_limited_folder.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tilehaven::test {

// Mounts a tmpfs of limited size on a folder and can fill it up to a chosen remainder. A refused
// mount does not throw: it leaves `mounted_` false and explains itself in `reason_`, so a test
// must check before it relies on the limit. LeaveFree sizes its filler from FreeBytes.
SizeLimitedFolder::SizeLimitedFolder(std::filesystem::path path, std::uint64_t bytes) : path_(std::move(path)) {
  std::filesystem::create_directories(path_);
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    reason_ = "cannot mount a size-limited tmpfs at " + path_.string() + ": " + std::strerror(errno) +
              " (the full-disk tests need the right to mount, e.g. root)";
    return;
  }
  mounted_ = true;
}

SizeLimitedFolder::~SizeLimitedFolder() {
  // MNT_DETACH lets the unmount go through even while files there are still open.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

std::uint64_t SizeLimitedFolder::FreeBytes() const {
  struct statvfs info {};
  if (::statvfs(path_.c_str(), &info) != 0) throw std::runtime_error("statvfs " + path_.string() + ": " + std::strerror(errno));
  // The count is in units of f_frsize: 256 blocks of 4096 bytes give 1048576.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void SizeLimitedFolder::LeaveFree(std::uint64_t bytes) {
  std::uint64_t free = FreeBytes();
  if (free <= bytes) return;
  std::filesystem::path filler = path_ / ".filler";
  // O_APPEND keeps an earlier filler, so a later call with a smaller remainder adds to it.
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + filler.string() + ": " + std::strerror(errno));
  std::vector<char> block(64 * 1024, 'f');
  std::uint64_t left = free - bytes;
  while (left > 0) {
    // For 100000 bytes the writes ask for 65536 and then 34464.
    std::size_t count = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    ssize_t written = ::write(fd, block.data(), count);
    if (written <= 0) break;  // full already
    left -= static_cast<std::uint64_t>(written);
  }
  ::close(fd);
}

}  // namespace tilehaven::test
