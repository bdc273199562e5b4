// Copies one archive entry into a file in steps of bounded work, refusing more bytes than allowed.
//
// The destination is created fresh (an existing file or link there is removed first, so a write
// never follows a link out of its folder) and written as the entry is inflated: memory use is one
// chunk, whatever the archive's directory claims. Without a disk queue, writeback to the device is
// started after each chunk, so that a later sync of the whole file system finds little left to
// write. With a disk queue, the file is the queue's: every chunk is written and then written back
// to the device through it, a step pauses while the queue has no room (the copy never outruns
// the disk), and the complete file is left to the queue to be flushed and closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/util/result.h"
#include "platform/zip/zip_reader.h"

namespace tilehaven {

class DiskQueue;

class ZipEntryCopy {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Opens the entry and creates `destination` (its folder too). `maxBytes`: the most the entry
  // may hold; one byte more fails the copy. `queue` (optional, outliving the copy) writes the
  // file: complete, it is durable once the queue is done. `onChunk` sees every chunk (a digest).
  static Result<ZipEntryCopy> Start(const ZipReader& reader, std::size_t index, std::filesystem::path destination, std::uint64_t maxBytes,
                                    DiskQueue* queue = nullptr, std::function<void(std::string_view)> onChunk = {});

  // Copies into a file the queue created (`queue.created(file)`), which it writes and flushes.
  static Result<ZipEntryCopy> StartInto(const ZipReader& reader, std::size_t index, DiskQueue& queue, std::uint64_t file,
                                        std::filesystem::path destination, std::uint64_t maxBytes,
                                        std::function<void(std::string_view)> onChunk = {});

  ZipEntryCopy(ZipEntryCopy&& other) noexcept;
  ZipEntryCopy& operator=(ZipEntryCopy&&) = delete;
  ~ZipEntryCopy();

  // Copies chunks until `deadline` has passed (at least one chunk unless the queue has no room)
  // or the entry ends. True once the entry is complete and its file closed (or left to the
  // queue). After a failure the partial file stays; the caller removes its folder.
  Result<bool> Continue(Deadline deadline);

  std::uint64_t written() const { return written_; }
  // Whether the copy failed for holding more than `maxBytes`.
  bool oversized() const { return oversized_; }

 private:
  ZipEntryCopy(ZipEntryStream stream, int fd, std::filesystem::path destination, std::uint64_t maxBytes,
               std::function<void(std::string_view)> onChunk, std::string oversized);
  Status WriteChunk(std::string_view chunk);
  Status CloseFile();

  ZipEntryStream stream_;
  int fd_;
  std::filesystem::path destination_;
  std::uint64_t maxBytes_;
  std::function<void(std::string_view)> onChunk_;
  std::string oversizedError_;  // the error for one byte too many
  bool oversized_ = false;
  DiskQueue* queue_ = nullptr;
  std::uint64_t queuedFile_ = 0;  // the file in the queue, which holds the descriptor
  bool complete_ = false;
  std::uint64_t written_ = 0;
  std::string buffer_;
};

// "{name} holds more than {limit} bytes" for an entry stopped at its limit.
std::string OversizedEntryError(std::string_view name, std::string_view archive, std::uint64_t limit);

}  // namespace tilehaven
