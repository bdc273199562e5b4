// Disk work through io_uring, or blocking where it is refused.
#include "platform/services/disk_queue.h"

#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tilehaven {
namespace {

// Room for every pending operation twice over, so that a submission always finds an entry.
constexpr unsigned kRingEntries = 2 * DiskQueue::kMaxPending;

// A new file only, never through a link.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

// Waiting before and after the write: complete means on the device, not merely started.
constexpr unsigned kWriteBackFlags = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

// Returns the byte count or a negative errno, the same convention as an io_uring result, so
// RunBlocking can treat both paths alike. A partial write carries on from where it stopped: if
// 4096 of 10000 bytes go out, the next call writes 5904 at offset + 4096.
int WriteAll(int fd, const std::string& bytes, std::uint64_t offset) {
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return -errno;
    done += static_cast<std::size_t>(wrote);
  }
  return static_cast<int>(bytes.size());
}

}  // namespace

// Defined here so that the header needs no liburing. Destroying it tears the ring down.
struct DiskQueue::Ring {
  io_uring ring{};
  ~Ring() { io_uring_queue_exit(&ring); }
};

DiskQueue::DiskQueue(Mode mode) {
  if (mode != Mode::Queued) return;
  auto ring = std::make_unique<Ring>();
  // ring_ stays null when the kernel refuses, and from then on RingTakes answers false, which
  // sends every operation through RunBlocking.
  if (io_uring_queue_init(kRingEntries, &ring->ring, 0) == 0) ring_ = std::move(ring);
}

DiskQueue::~DiskQueue() {
  // Writes still in flight belong to files given up on (a failed or stopped install): what they
  // put there does not matter.
  ring_.reset();
  for (const auto& [id, file] : files_) {
    if (file.fd >= 0) ::close(file.fd);
  }
}

// Files and operations draw their ids from one counter that starts at 1, which leaves 0 free to
// mean "no file" in an Operation.
DiskQueue::File DiskQueue::Adopt(int fd, std::filesystem::path path) {
  File id = nextId_++;
  files_.emplace(id, OpenFile{fd, std::move(path)});
  return id;
}

DiskQueue::File DiskQueue::Create(std::filesystem::path path) {
  // The entry exists before the descriptor does: -1 stands in until Created stores the real one.
  // The kernel reads the path from this entry, which Settle will not erase while the creation is
  // pending.
  File id = Adopt(-1, std::move(path));
  Operation create{Work::Create, id, 0, {}, {}};
  if (!RingTakes(1)) {
    RunBlocking(create, 0, 0);
  } else {
    Submit(std::move(create), 0, 0);
    io_uring_submit(&ring_->ring);
  }
  return id;
}

bool DiskQueue::created(File file) {
  Collect();
  auto found = files_.find(file);
  // A file that has already been closed is gone as well, so true means "no longer waiting" and
  // failure() tells whether it worked.
  return found == files_.end() || found->second.fd >= 0;  // gone: its creation failed
}

void DiskQueue::Write(File file, std::uint64_t offset, std::string bytes) {
  // Taken before the buffer is moved away. Only the writeback carries this size in its bytes
  // field, so a 1 MiB write counts as 1 MiB in flight, not two, and stays counted until the flush
  // completes.
  std::uint64_t size = bytes.size();
  Operation write{Work::Write, file, 0, std::move(bytes), {}};
  // Both entries must go in with the same submission, because a link does not reach past the end
  // of one. Space for two is therefore secured before either is queued.
  if (!RingTakes(2)) {
    RunBlocking(write, offset, 0);
    RunBlocking(Operation{Work::WriteBack, file, size, {}, {}}, offset, 0);
    return;
  }
  // The writeback starts once the write is complete, and is cancelled when the write fails.
  Submit(std::move(write), offset, IOSQE_IO_LINK);
  Submit(Operation{Work::WriteBack, file, size, {}, {}}, offset, 0);
  io_uring_submit(&ring_->ring);
}

void DiskQueue::SyncAndClose(File file) {
  auto found = files_.find(file);
  if (found == files_.end()) return;  // its creation failed
  // Only records the wish. With a write and its writeback pending, Settle returns here at once;
  // the second completion brings the count to 0 and calls it again, which starts the flush.
  found->second.then = OpenFile::Then::Sync;
  Settle(file);
}

bool DiskQueue::Sync(const std::filesystem::path& path, bool folder) {
  // A read-only descriptor is enough to flush data written earlier through another one. On failure
  // nothing is adopted, so errno is still that of the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
  if (fd < 0) return false;
  SyncAndClose(Adopt(fd, path));
  return true;
}

void DiskQueue::Close(File file) {
  auto found = files_.find(file);
  if (found == files_.end()) return;
  found->second.then = OpenFile::Then::Close;
  Settle(file);
}

// The path travels in the operation itself, since there is no file entry to hold it. Separate
// entries may complete in any order, so a folder's contents must be gone before its own removal is
// handed over.
void DiskQueue::Remove(const std::filesystem::path& path, bool folder) {
  Operation removal{Work::Remove, 0, 0, {}, path};
  unsigned flags = folder ? AT_REMOVEDIR : 0;
  if (!RingTakes(1)) {
    RunBlocking(removal, 0, flags);
    return;
  }
  Submit(std::move(removal), 0, flags);
  io_uring_submit(&ring_->ring);
}

// Moves a file one step towards closing, and does nothing while operations are pending or nothing
// was asked for. Sync turns into Close before the flush starts, so the flush's completion comes
// back here and closes instead of flushing again.
void DiskQueue::Settle(File file) {
  OpenFile& open = files_.at(file);
  if (open.operations > 0 || open.then == OpenFile::Then::Stay) return;
  if (open.then == OpenFile::Then::Sync) {
    open.then = OpenFile::Then::Close;
    Operation sync{Work::Sync, file, 0, {}, {}};
    if (RingTakes(1)) {
      Submit(std::move(sync), 0, 0);
      io_uring_submit(&ring_->ring);
      return;
    }
    // The blocking flush is finished on return, so control falls through to the close. A failed
    // flush is recorded and the descriptor is still closed.
    RunBlocking(sync, 0, 0);
  }
  // A close can report a late write error. The path is read from the entry, so the erase has to
  // come after.
  if (::close(open.fd) != 0) Fail("cannot write", open.path, errno);
  files_.erase(file);
}

bool DiskQueue::RingTakes(unsigned entries) {
  if (!ring_) return false;
  // Submitting hands the queued entries to the kernel and frees their places. If it refuses them
  // there is still no space, and the caller does the work blocking.
  if (io_uring_sq_space_left(&ring_->ring) < entries) io_uring_submit(&ring_->ring);
  return io_uring_sq_space_left(&ring_->ring) >= entries;
}

void DiskQueue::Submit(Operation operation, std::uint64_t offset, unsigned flags) {
  // Callers must have had a true answer from RingTakes, which is why the entry is not checked for
  // null.
  io_uring_sqe* entry = io_uring_get_sqe(&ring_->ring);
  std::uint64_t id = nextId_++;
  // Stored first: the kernel reads a write's bytes and a removal's name from where they stay.
  Operation& stored = pending_.emplace(id, std::move(operation)).first->second;
  bytesInFlight_ += stored.bytes;
  int fd = stored.file != 0 ? files_.at(stored.file).fd : -1;
  // Balanced by the decrement in Completed; Settle depends on this count to know when the
  // descriptor may be closed.
  if (stored.file != 0) ++files_.at(stored.file).operations;
  switch (stored.work) {
    case Work::Create: io_uring_prep_openat(entry, AT_FDCWD, files_.at(stored.file).path.c_str(), kCreateFlags, 0644); break;
    case Work::Write:
      io_uring_prep_write(entry, fd, stored.buffer.data(), static_cast<unsigned>(stored.buffer.size()), offset);
      // Set after the prepare call, which may clear the entry's flags.
      entry->flags |= static_cast<std::uint8_t>(flags);
      break;
    case Work::WriteBack:
      io_uring_prep_sync_file_range(entry, fd, static_cast<unsigned>(stored.bytes), offset, static_cast<int>(kWriteBackFlags));
      break;
    case Work::Sync: io_uring_prep_fsync(entry, fd, IORING_FSYNC_DATASYNC); break;
    case Work::Remove: io_uring_prep_unlinkat(entry, AT_FDCWD, stored.path.c_str(), static_cast<int>(flags)); break;
  }
  io_uring_sqe_set_data64(entry, id);
}

void DiskQueue::RunBlocking(const Operation& operation, std::uint64_t offset, unsigned flags) {
  int fd = operation.file != 0 ? files_.at(operation.file).fd : -1;
  int result = 0;
  switch (operation.work) {
    case Work::Create:
      result = ::open(files_.at(operation.file).path.c_str(), kCreateFlags, 0644);
      if (result < 0) result = -errno;
      break;
    case Work::Write: result = WriteAll(fd, operation.buffer, offset); break;
    case Work::WriteBack:
      // Only started: the file's sync waits for it.
      ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(operation.bytes), SYNC_FILE_RANGE_WRITE);
      break;
    case Work::Sync: result = ::fdatasync(fd) == 0 ? 0 : -errno; break;
    case Work::Remove: result = ::unlinkat(AT_FDCWD, operation.path.c_str(), static_cast<int>(flags)) == 0 ? 0 : -errno; break;
  }
  // The result is a descriptor or a negative errno, and Created deals with both.
  if (operation.work == Work::Create) return Created(operation.file, result);
  if (result < 0) {
    const std::filesystem::path& path = operation.file != 0 ? files_.at(operation.file).path : operation.path;
    Fail(operation.work == Work::Write ? "cannot write" : operation.work == Work::Remove ? "cannot remove" : "cannot flush", path, -result);
  }
}

// Shared by the queued and the blocking path. On failure the entry is erased, so a caller that
// goes on using the file must look it up again.
void DiskQueue::Created(File file, int result) {
  OpenFile& open = files_.at(file);
  if (result >= 0) {
    open.fd = result;
    return;
  }
  Fail("cannot create", open.path, -result);
  files_.erase(file);
}

void DiskQueue::Fail(const char* action, const std::filesystem::path& path, int code) {
  // Later failures are often consequences of the first, so only the first is kept, and nothing
  // here clears it.
  if (!failure_.empty()) return;
  failure_ = std::string(action) + " " + path.string() + ": " + std::strerror(code);
  failureCode_ = std::error_code(code, std::system_category());
}

void DiskQueue::Completed(std::uint64_t id, int result) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  // Moved out before the erase, because the buffer's size and the removal's path are still needed
  // below.
  Operation operation = std::move(found->second);
  pending_.erase(found);
  bytesInFlight_ -= operation.bytes;
  const std::filesystem::path& path = operation.file != 0 ? files_.at(operation.file).path : operation.path;
  switch (operation.work) {
    case Work::Create:
      --files_.at(operation.file).operations;
      Created(operation.file, result);
      // A sync or close may have been asked for while the creation was pending, so it is started
      // now. After a failed creation there is no entry left to settle.
      if (files_.contains(operation.file)) Settle(operation.file);
      return;
    case Work::Write:
      // A short write of a regular file means the disk is full.
      if (result < 0) Fail("cannot write", path, -result);
      if (result >= 0 && static_cast<std::size_t>(result) < operation.buffer.size()) Fail("cannot write", path, ENOSPC);
      break;
    case Work::WriteBack:
      if (result < 0 && result != -ECANCELED) Fail("cannot flush", path, -result);  // cancelled: its write failed
      break;
    case Work::Sync:
      if (result < 0) Fail("cannot flush", path, -result);
      break;
    case Work::Remove:
      if (result < 0) Fail("cannot remove", path, -result);
      break;
  }
  if (operation.file != 0) {
    --files_.at(operation.file).operations;
    Settle(operation.file);
  }
}

void DiskQueue::Collect() {
  if (!ring_) return;
  // A submission the kernel refused for the moment (busy) is retried.
  if (io_uring_sq_ready(&ring_->ring) > 0) io_uring_submit(&ring_->ring);
  io_uring_cqe* completion = nullptr;
  while (io_uring_peek_cqe(&ring_->ring, &completion) == 0) {
    std::uint64_t id = io_uring_cqe_get_data64(completion);
    int result = completion->res;
    // The id and result are copied first, since the kernel may reuse the slot once it is marked
    // seen. Completed may itself submit a flush, whose completion this loop can pick up too.
    io_uring_cqe_seen(&ring_->ring, completion);
    Completed(id, result);
  }
}

bool DiskQueue::hasRoom() {
  Collect();
  // Checked before a handover, not during it, so the limits can be overshot: at 63 pending a Write
  // adds two and makes 65, well within the ring's 128 entries.
  return pending_.size() < kMaxPending && bytesInFlight_ < kMaxBytesInFlight;
}

bool DiskQueue::done() {
  Collect();
  // A file's flush and close follow its last operation's completion at once.
  return pending_.empty();
}

// Holds the queue by reference, so the queue must outlive the task. A failure recorded before the
// wait began is reported as well.
FrameTask<Status> UntilDone(DiskQueue& queue) {
  while (!queue.done()) co_await NextFrame{};
  if (!queue.failure().empty()) co_return Status::Failure(queue.failure());
  co_return Status::Ok();
}

}  // namespace tilehaven
