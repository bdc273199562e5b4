// File flushes through io_uring, or blocking where it is refused.
#include "platform/services/file_flushes.h"

#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <cstring>

namespace tilehaven {
namespace {

// Twice the pending flushes a writer may hand over, so a submission always finds an entry.
constexpr unsigned kRingEntries = 2 * FileFlushes::kMaxPending;

// Waiting before and after the write: complete means on the device, not merely started.
constexpr unsigned kWriteBackFlags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

}  // namespace

struct FileFlushes::Ring {
  io_uring ring{};
  ~Ring() { io_uring_queue_exit(&ring); }
};

FileFlushes::FileFlushes(Mode mode) {
  if (mode != Mode::Queued) return;
  auto ring = std::make_unique<Ring>();
  if (io_uring_queue_init(kRingEntries, &ring->ring, 0) == 0) ring_ = std::move(ring);
}

FileFlushes::~FileFlushes() {
  ring_.reset();
  for (const auto& [id, pending] : pending_) {
    if (pending.closeAfter >= 0) ::close(pending.closeAfter);
  }
}

void FileFlushes::WriteBack(int fd, std::uint64_t offset, std::uint64_t length, const std::filesystem::path& path) {
  if (!ring_) {
    // Only started: the blocking mode's later sync of the whole file waits for it.
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
    return;
  }
  // The kernel looks the descriptor up when it gets to the flush: its own copy stays valid
  // whatever the caller closes meanwhile.
  int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    Finish({-1, 0, path}, -errno);
    return;
  }
  Submit(own, offset, length, false, {own, length, path});
}

void FileFlushes::SyncAndClose(int fd, const std::filesystem::path& path) {
  if (!ring_) {
    Finish({fd, 0, path}, ::fdatasync(fd) == 0 ? 0 : -errno);
    return;
  }
  Submit(fd, 0, 0, true, {fd, 0, path});
}

void FileFlushes::Submit(int fd, std::uint64_t offset, std::uint64_t length, bool sync, Pending pending) {
  io_uring_sqe* entry = io_uring_get_sqe(&ring_->ring);
  if (entry == nullptr) {
    io_uring_submit(&ring_->ring);
    entry = io_uring_get_sqe(&ring_->ring);
  }
  if (entry == nullptr) {  // a full queue: flush in the call rather than lose the flush
    int result = sync ? ::fdatasync(fd) : ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), kWriteBackFlags);
    Finish(pending, result == 0 ? 0 : -errno);
    return;
  }
  if (sync) {
    io_uring_prep_fsync(entry, fd, IORING_FSYNC_DATASYNC);
  } else {
    io_uring_prep_sync_file_range(entry, fd, static_cast<unsigned>(length), offset, static_cast<int>(kWriteBackFlags));
  }
  std::uint64_t id = nextId_++;
  io_uring_sqe_set_data64(entry, id);
  bytesInFlight_ += pending.bytes;
  pending_.emplace(id, std::move(pending));
  io_uring_submit(&ring_->ring);
}

void FileFlushes::Finish(const Pending& pending, int result) {
  auto fail = [&](const char* what, int code) {
    if (!failure_.empty()) return;
    failure_ = std::string(what) + " " + pending.path.string() + ": " + std::strerror(code);
    failureCode_ = std::error_code(code, std::system_category());
  };
  if (result < 0) fail("cannot flush", -result);
  if (pending.closeAfter >= 0 && ::close(pending.closeAfter) != 0) fail("cannot write", errno);
}

void FileFlushes::Collect() {
  if (!ring_) return;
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
    Finish(pending, result);
  }
}

bool FileFlushes::hasRoom() {
  Collect();
  return pending_.size() < kMaxPending && bytesInFlight_ < kMaxBytesInFlight;
}

bool FileFlushes::done() {
  Collect();
  return pending_.empty();
}

FrameTask<Status> AllFlushed(FileFlushes& flushes) {
  while (!flushes.done()) co_await NextFrame{};
  if (!flushes.failure().empty()) co_return Status::Failure(flushes.failure());
  co_return Status::Ok();
}

}  // namespace tilehaven
