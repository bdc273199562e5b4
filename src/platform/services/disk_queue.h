// Disk work that goes on beside the frame loop: writes, flushes to the device, and removals.
//
// The waiting is the kernel's (io_uring): a frame hands the work over and later collects its
// completion, so a disk whose queue is full (or a journal commit waiting on it) slows what
// depends on that work, never a frame. Where io_uring is refused (a sandbox without it) the work
// runs at once inside the call, blocking as the plain system calls do (`queued()` is false).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>

#include "platform/frame_task.h"
#include "platform/util/result.h"

namespace tilehaven {

class DiskQueue {
 public:
  enum class Mode { Queued, Blocking };
  // Beyond these `hasRoom` is false: the writer waits for the disk instead of piling up dirty
  // pages whose flush a later wait would pay for at once.
  static constexpr std::uint64_t kMaxBytesInFlight = 16u * 1024 * 1024;
  static constexpr std::size_t kMaxPending = 64;

  // A file the queue writes and flushes.
  using File = std::uint64_t;

  explicit DiskQueue(Mode mode = Mode::Queued);
  // Does not wait: the kernel completes or cancels what is in flight, and the descriptors the
  // queue holds are closed.
  ~DiskQueue();
  DiskQueue(const DiskQueue&) = delete;
  DiskQueue& operator=(const DiskQueue&) = delete;

  // Takes an open descriptor over; `path` names it in a failure.
  File Adopt(int fd, std::filesystem::path path);
  // Creates a new file for writing (never following a link, never over an existing name); it
  // may be written once `created` (after collecting). A failure closes it at once.
  File Create(std::filesystem::path path);
  bool created(File file);
  // Writes `bytes` at `offset`, then that range to the device; the bytes are in flight until
  // they are on it.
  void Write(File file, std::uint64_t offset, std::string bytes);
  // Once the file's writes are complete: its data (a folder's entries) to the device, then the
  // descriptor closed.
  void SyncAndClose(File file);
  // Opens a file (a folder) that is already written and flushes it as SyncAndClose does; false,
  // with errno set, when it cannot be opened.
  bool Sync(const std::filesystem::path& path, bool folder = false);
  // Once the file's writes are complete, the descriptor closed without a flush.
  void Close(File file);
  // Removes a file, or an empty folder.
  void Remove(const std::filesystem::path& path, bool folder = false);

  // Collects the completions that arrived; never blocks.
  void Collect();
  // Whether more may be handed over now (after collecting): few operations pending, few bytes
  // in flight.
  bool hasRoom();
  // Everything handed over has completed (after collecting).
  bool done();
  std::uint64_t bytesInFlight() const { return bytesInFlight_; }
  bool queued() const { return ring_ != nullptr; }
  // The first failure, "cannot create|write|flush|remove {path}: {reason}"; empty while none.
  const std::string& failure() const { return failure_; }
  std::error_code failureCode() const { return failureCode_; }

 private:
  enum class Work { Create, Write, WriteBack, Sync, Remove };
  struct OpenFile {
    int fd;
    std::filesystem::path path;
    std::size_t operations = 0;  // pending in the kernel
    enum class Then { Stay, Sync, Close } then = Then::Stay;
  };
  struct Operation {
    Work work;
    File file = 0;               // 0 for a removal
    std::uint64_t bytes = 0;     // counted in flight until done
    std::string buffer;          // a write's bytes
    std::filesystem::path path;  // a removal's
  };
  struct Ring;
  // Whether the ring takes that many more entries (after submitting what waits); false without one.
  bool RingTakes(unsigned entries);
  // `flags`: a write's link to the next entry (IOSQE_*), a removal's AT_REMOVEDIR.
  void Submit(Operation operation, std::uint64_t offset, unsigned flags);
  void Completed(std::uint64_t id, int result);
  void Fail(const char* action, const std::filesystem::path& path, int code);
  void Created(File file, int result);
  // Runs what was asked for once the file's operations are done.
  void Settle(File file);
  void RunBlocking(const Operation& operation, std::uint64_t offset, unsigned flags);

  std::unique_ptr<Ring> ring_;
  std::unordered_map<File, OpenFile> files_;
  std::unordered_map<std::uint64_t, Operation> pending_;
  std::uint64_t nextId_ = 1;
  std::uint64_t bytesInFlight_ = 0;
  std::string failure_;
  std::error_code failureCode_;
};

// Waits frames until everything handed over has completed: the first failure, if any.
FrameTask<Status> UntilDone(DiskQueue& queue);

}  // namespace tilehaven
