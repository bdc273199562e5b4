// Flushes of a project's files beside the frames.
#include "resources/durable_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

#include "platform/process_reset.h"

namespace OrvoABManager {

namespace fs = std::filesystem;

namespace {

// A file as it was when its flush was handed over: another file, or the same one written since,
// differs in one of these.
struct Identity {
  dev_t device;
  ino_t inode;
  off_t size;
  std::int64_t modified;  // nanoseconds
  bool operator<(const Identity& other) const {
    return std::tie(device, inode, size, modified) < std::tie(other.device, other.inode, other.size, other.modified);
  }
};

Identity IdentityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size,
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

// The flushes of finished downloads, for the whole process: the check that follows a list is
// another request.
struct DownloadFlushes {
  tilehaven::DiskQueue queue;
  std::set<Identity> flushed;  // handed over, and complete unless the queue failed
};

std::unique_ptr<DownloadFlushes>& Slot() {
  static std::unique_ptr<DownloadFlushes> flushes;
  static const bool registered = (tilehaven::RegisterProcessReset([] { flushes.reset(); }), true);
  (void)registered;
  return flushes;
}

bool DownloadsFlushed() { return !Slot() || Slot()->queue.done(); }

// The first failure of a download's flush, given once: its files are flushed again by the checks
// that follow.
std::string TakeDownloadFailure() {
  std::unique_ptr<DownloadFlushes>& flushes = Slot();
  if (!flushes) return {};
  std::string failure = flushes->queue.failure();
  if (!failure.empty()) flushes.reset();
  return failure;
}

}  // namespace

void FlushDownload(int fd, const fs::path& path) {
  std::unique_ptr<DownloadFlushes>& flushes = Slot();
  if (!flushes) flushes = std::make_unique<DownloadFlushes>();
  tilehaven::DiskQueue& queue = flushes->queue;
  queue.Collect();
  struct stat status {};
  if (!queue.queued() || !queue.hasRoom() || ::fstat(fd, &status) != 0) {
    ::close(fd);
    return;
  }
  flushes->flushed.insert(IdentityOf(status));
  queue.SyncAndClose(queue.Adopt(fd, path));
}

void DurableFiles::Add(const fs::path& path, bool optional) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (!(optional && errno == ENOENT)) Failed(path);
    return;
  }
  if (!queue_.queued()) {
    folders_.insert(path.parent_path());
    return;
  }
  // Reaps what completed, so that a long list never fills the ring's completions.
  queue_.Collect();
  bool flushedByDownload = Slot() && Slot()->flushed.contains(IdentityOf(status));
  if (!flushedByDownload && !queue_.Sync(path)) Failed(path);
  // The names were all made before the check: the folder's flush may run beside the files'.
  if (folders_.insert(path.parent_path()).second && !queue_.Sync(path.parent_path(), /*folder=*/true)) Failed(path.parent_path());
}

void DurableFiles::Failed(const fs::path& path) {
  if (failure_.empty()) failure_ = "cannot flush " + path.string() + ": " + std::strerror(errno);
}

void DurableFiles::SyncFileSystems() {
  for (const fs::path& folder : folders_) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (!synced) Failed(folder);
    if (fd >= 0) ::close(fd);
  }
}

tilehaven::FrameTask<tilehaven::Status> DurableFiles::Wait() {
  if (!queue_.queued()) SyncFileSystems();
  while (!queue_.done() || !DownloadsFlushed()) co_await tilehaven::NextFrame{};
  std::string failure = !failure_.empty() ? failure_ : !queue_.failure().empty() ? queue_.failure() : TakeDownloadFailure();
  if (!failure.empty()) co_return tilehaven::Status::Failure(failure);
  co_return tilehaven::Status::Ok();
}

}  // namespace OrvoABManager
