// Disk work that goes on beside the frame loop: flushes of files to the device, and removals.
//
// The waiting is the kernel's (io_uring): a frame hands the work over and later collects its
// completion, so a disk whose queue is full slows what depends on that work, never a frame.
// Where io_uring is refused (a sandbox without it) the work runs at once inside the call,
// blocking as the plain system call does (`queued()` is false).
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
  // Handing over more than this is refused by `hasRoom`: the writer waits for the disk instead
  // of piling up dirty pages whose flush a later wait would pay for at once.
  static constexpr std::uint64_t kMaxBytesInFlight = 16u * 1024 * 1024;
  static constexpr std::size_t kMaxPending = 32;

  explicit DiskQueue(Mode mode = Mode::Queued);
  // Does not wait: the kernel completes or cancels what is in flight, holding its own references
  // to the files, and the descriptors handed over are closed.
  ~DiskQueue();
  DiskQueue(const DiskQueue&) = delete;
  DiskQueue& operator=(const DiskQueue&) = delete;

  // Writes [offset, offset + length) of `fd` to the device; the bytes are in flight until then.
  // `fd` stays the caller's, who may close it at once.
  void WriteBack(int fd, std::uint64_t offset, std::uint64_t length, const std::filesystem::path& path);
  // Takes `fd` over: the file's data (a folder's entries) to the device, then the descriptor closed.
  void SyncAndClose(int fd, const std::filesystem::path& path);
  // Removes a file (not a folder). Freeing a large file's blocks is the slow part of removing it.
  void Remove(const std::filesystem::path& path);

  // Collects the completions that arrived; never blocks.
  void Collect();
  // Whether more may be handed over now (after collecting): few flushes pending, few bytes in flight.
  bool hasRoom();
  // Everything handed over has completed (after collecting).
  bool done();
  std::uint64_t bytesInFlight() const { return bytesInFlight_; }
  bool queued() const { return ring_ != nullptr; }
  // The first failure, "cannot flush {path}: {reason}" (or remove, write); empty while none.
  const std::string& failure() const { return failure_; }
  std::error_code failureCode() const { return failureCode_; }

 private:
  struct Pending {
    int closeAfter;  // the descriptor the work owns, or -1
    std::uint64_t bytes;
    std::filesystem::path path;
    const char* action = "cannot flush";  // the failure's first words
  };
  struct Ring;
  enum class Work { WriteBack, Sync, Remove };
  void Submit(Work work, int fd, std::uint64_t offset, std::uint64_t length, Pending pending);
  void Finish(const Pending& pending, int result, const char* action);

  std::unique_ptr<Ring> ring_;
  std::unordered_map<std::uint64_t, Pending> pending_;
  std::uint64_t nextId_ = 1;
  std::uint64_t bytesInFlight_ = 0;
  std::string failure_;
  std::error_code failureCode_;
};

// Waits frames until everything handed over has completed: the first failure, if any.
FrameTask<Status> UntilDone(DiskQueue& flushes);

}  // namespace tilehaven
