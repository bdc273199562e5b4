// Project files on their way to the device beside the frames, before a version vouches for them.
//
// A finished download hands its temporary file over at once (FlushDownload): its data goes to the
// device while the list goes on, and the descriptor closes when it is there. A check about to
// record a version flushes every file it compared that no download of this process flushed since
// it was last written (DurableFiles), and the folders holding their names, and records the version
// only once those flushes and the downloads' have all completed: on a busy disk the waiting is the
// kernel's, not a frame's, and it covers only the project's own files (a `syncfs` waits for
// everything the file system has to write, other programs' files included).
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "platform/frame_task.h"
#include "platform/services/disk_queue.h"
#include "platform/util/result.h"

namespace OrvoABManager {

// Takes over `fd`, the whole content of `path` written into it: its data goes to the device, then
// the descriptor is closed. While the queue is full (DiskQueue::hasRoom) it is closed at once
// instead, and the check that follows flushes the file: many flushes at once slow every file
// creation of the list (their journal commits hold the locks a create takes). A failure is kept
// for the next DurableFiles.
void FlushDownload(int fd, const std::filesystem::path& path);

class DurableFiles {
 public:
  // Where the disk queue runs blocking (io_uring refused), one `syncfs` in Wait stands for the
  // files' flushes, which would each block the frame.
  explicit DurableFiles(tilehaven::DiskQueue::Mode mode = tilehaven::DiskQueue::Mode::Queued) : queue_(mode) {}

  // Flushes `path`'s data, unless a download's flush covers it as it is now, and its folder's
  // entries (the file is in place already). A file that cannot be read fails Wait, a missing one
  // too unless `optional`.
  void Add(const std::filesystem::path& path, bool optional = false);
  // Waits frames (none when all of it has already completed) until everything added and the
  // downloads' flushes are on the device: the first failure, if any.
  tilehaven::FrameTask<tilehaven::Status> Wait();

 private:
  void Failed(const std::filesystem::path& path);
  void SyncFileSystems();

  tilehaven::DiskQueue queue_;
  std::set<std::filesystem::path> folders_;
  std::string failure_;
};

}  // namespace OrvoABManager
