// Disk work through io_uring, or blocking where it is refused.
#include "platform/services/disk_queue.h"

#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <cstring>

namespace tilehaven {
namespace {

// Twice the pending flushes a writer may hand over, so a submission always finds an entry.
constexpr unsigned kRingEntries = 2 * DiskQueue::kMaxPending;

// Waiting before and after the write: complete means on the device, not merely started.
constexpr unsigned kWriteBackFlags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

}  // namespace

struct DiskQueue::Ring {
  io_uring ring{};
  ~Ring() { io_uring_queue_exit(&ring); }
};

DiskQueue::DiskQueue(Mode mode) {
  if (mode != Mode::Queued) return;
  auto ring = std::make_unique<Ring>();
  if (io_uring_queue_init(kRingEntries, &ring->ring, 0) == 0) ring_ = std::move(ring);
}

DiskQueue::~DiskQueue() {
  ring_.reset();
  for (const auto& [id, pending] : pending_) {
    if (pending.closeAfter >= 0) ::close(pending.closeAfter);
  }
}

void DiskQueue::WriteBack(int fd, std::uint64_t offset, std::uint64_t length, const std::filesystem::path& path) {
  if (!ring_) {
    // Only started: the blocking mode's later sync of the whole file waits for it.
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    return;
  }
  // The kernel looks the descriptor up when it gets to the flush: its own copy stays valid
  // whatever the caller closes meanwhile.
  int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    Finish({-1, 0, path}, -errno, "cannot flush");
    return;
  }
  Submit(Work::WriteBack, own, offset, length, {own, length, path});
}

void DiskQueue::SyncAndClose(int fd, const std::filesystem::path& path) {
  if (!ring_) {
    Finish({fd, 0, path}, ::fdatasync(fd) == 0 ? 0 : -errno, "cannot flush");
    return;
  }
  Submit(Work::Sync, fd, 0, 0, {fd, 0, path});
}

void DiskQueue::Remove(const std::filesystem::path& path) {
  if (!ring_) {
    Finish({-1, 0, path}, ::unlink(path.c_str()) == 0 ? 0 : -errno, "cannot remove");
    return;
  }
  Submit(Work::Remove, -1, 0, 0, {-1, 0, path});
}

void DiskQueue::Submit(Work work, int fd, std::uint64_t offset, std::uint64_t length, Pending pending) {
  pending.action = work == Work::Remove ? "cannot remove" : "cannot flush";
  io_uring_sqe* entry = io_uring_get_sqe(&ring_->ring);
  if (entry == nullptr) {
    io_uring_submit(&ring_->ring);
    entry = io_uring_get_sqe(&ring_->ring);
  }
  if (entry == nullptr) {  // a full queue: the work in the call rather than lost
    int result = work == Work::Sync     ? ::fdatasync(fd)
                 : work == Work::Remove ? ::unlink(pending.path.c_str())
                                        : ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), kWriteBackFlags);
    Finish(pending, result == 0 ? 0 : -errno, pending.action);
    return;
  }
  std::uint64_t id = nextId_++;
  // Stored first: the removal's name must stay where the submission reads it.
  const Pending& stored = pending_.emplace(id, std::move(pending)).first->second;
  bytesInFlight_ += stored.bytes;
  switch (work) {
    case Work::WriteBack:
      io_uring_prep_sync_file_range(entry, fd, static_cast<unsigned>(length), offset, static_cast<int>(kWriteBackFlags));
      break;
    case Work::Sync: io_uring_prep_fsync(entry, fd, IORING_FSYNC_DATASYNC); break;
    case Work::Remove: io_uring_prep_unlinkat(entry, AT_FDCWD, stored.path.c_str(), 0); break;
  }
  io_uring_sqe_set_data64(entry, id);
  io_uring_submit(&ring_->ring);
}

void DiskQueue::Finish(const Pending& pending, int result, const char* action) {
  auto fail = [&](const char* what, int code) {
    if (!failure_.empty()) return;
    failure_ = std::string(what) + " " + pending.path.string() + ": " + std::strerror(code);
    failureCode_ = std::error_code(code, std::system_category());
  };
  if (result < 0) fail(action, -result);
  if (pending.closeAfter >= 0 && ::close(pending.closeAfter) != 0) fail("cannot write", errno);
}

void DiskQueue::Collect() {
  if (!ring_) return;
  // A submission the kernel refused for the moment (busy) is retried.
  if (io_uring_sq_ready(&ring_->ring) > 0) io_uring_submit(&ring_->ring);
  io_uring_cqe* completion = nullptr;
  while (io_uring_peek_cqe(&ring_->ring, &completion) == 0) {
    std::uint64_t id = io_uring_cqe_get_data64(completion);
    int result = completion->res;
    io_uring_cqe_seen(&ring_->ring, completion);
    auto found = pending_.find(id);
    if (found == pending_.end()) continue;
    Pending pending = std::move(found->second);
    pending_.erase(found);
    bytesInFlight_ -= pending.bytes;
    Finish(pending, result, pending.action);
  }
}

bool DiskQueue::hasRoom() {
  Collect();
  return pending_.size() < kMaxPending && bytesInFlight_ < kMaxBytesInFlight;
}

bool DiskQueue::done() {
  Collect();
  return pending_.empty();
}

FrameTask<Status> UntilDone(DiskQueue& flushes) {
  while (!flushes.done()) co_await NextFrame{};
  if (!flushes.failure().empty()) co_return Status::Failure(flushes.failure());
  co_return Status::Ok();
}

}  // namespace tilehaven
