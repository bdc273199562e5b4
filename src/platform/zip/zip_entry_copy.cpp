// Stepwise copy of an archive entry to a file with a byte limit.
#include "platform/zip/zip_entry_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/services/disk_queue.h"

namespace tilehaven {
namespace {

// Runs a copy in steps: one of two starters opens the entry and binds it to a descriptor of its
// own or to a file in the queue, then Continue is called until it returns true or fails. Each
// round inflates one chunk, checks it against the limit and passes it to WriteChunk, which
// advances written_; the end of the entry leads to CloseFile. Whether fd_ or queue_ is set decides
// how the file is written and who closes it.
constexpr std::size_t kChunk = 256 * 1024;

// Reads errno, so it has to be called straight after the system call that failed.
std::string SystemError(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::string OversizedEntryError(std::string_view name, std::string_view archive, std::uint64_t limit) {
  return "\"" + std::string(name) + "\" in " + std::string(archive) + " holds more than " + std::to_string(limit) + " bytes";
}

Result<ZipEntryCopy> ZipEntryCopy::Start(const ZipReader& reader, std::size_t index, std::filesystem::path destination,
                                         std::uint64_t maxBytes, DiskQueue* queue, std::function<void(std::string_view)> onChunk) {
  using Copy = Result<ZipEntryCopy>;
  Result<ZipEntryStream> stream = reader.OpenEntry(index);
  if (!stream) return Copy::Failure(stream.error());
  std::error_code status;
  std::filesystem::create_directories(destination.parent_path(), status);
  if (status) return Copy::Failure("cannot create " + destination.parent_path().string() + ": " + status.message());
  // The result needs no check: if something is still there, O_EXCL makes the open below fail.
  std::filesystem::remove(destination, status);
  int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Copy::Failure(SystemError("cannot create", destination));
  ZipEntryCopy copy(std::move(stream).value(), fd, std::move(destination), maxBytes, std::move(onChunk),
                    OversizedEntryError(reader.entryName(index), reader.path().string(), maxBytes));
  if (queue != nullptr) {
    copy.queue_ = queue;
    // The descriptor passes to the queue, and fd_ becomes -1 so that the destructor doesn't close
    // it too. The path is read from the copy because destination has been moved from.
    copy.queuedFile_ = queue->Adopt(std::exchange(copy.fd_, -1), copy.destination_);
  }
  return copy;
}

Result<ZipEntryCopy> ZipEntryCopy::StartInto(const ZipReader& reader, std::size_t index, DiskQueue& queue, std::uint64_t file,
                                             std::filesystem::path destination, std::uint64_t maxBytes,
                                             std::function<void(std::string_view)> onChunk) {
  Result<ZipEntryStream> stream = reader.OpenEntry(index);
  if (!stream) {
    // The caller hands the queued file over with the call, so a failed start has to close it;
    // after a successful one the copy does.
    queue.Close(file);
    return Result<ZipEntryCopy>::Failure(stream.error());
  }
  ZipEntryCopy copy(std::move(stream).value(), -1, std::move(destination), maxBytes, std::move(onChunk),
                    OversizedEntryError(reader.entryName(index), reader.path().string(), maxBytes));
  copy.queue_ = &queue;
  copy.queuedFile_ = file;
  return copy;
}

ZipEntryCopy::ZipEntryCopy(ZipEntryStream stream, int fd, std::filesystem::path destination, std::uint64_t maxBytes,
                           std::function<void(std::string_view)> onChunk, std::string oversized)
    : stream_(std::move(stream)),
      fd_(fd),
      destination_(std::move(destination)),
      maxBytes_(maxBytes),
      onChunk_(std::move(onChunk)),
      oversizedError_(std::move(oversized)),
      buffer_(kChunk, '\0') {}

// Clearing fd_ and queue_ in the source leaves its destructor nothing to close. queuedFile_ can
// simply be copied, as it is used only while queue_ is set.
ZipEntryCopy::ZipEntryCopy(ZipEntryCopy&& other) noexcept
    : stream_(std::move(other.stream_)),
      fd_(std::exchange(other.fd_, -1)),
      destination_(std::move(other.destination_)),
      maxBytes_(other.maxBytes_),
      onChunk_(std::move(other.onChunk_)),
      oversizedError_(std::move(other.oversizedError_)),
      oversized_(other.oversized_),
      queue_(std::exchange(other.queue_, nullptr)),
      queuedFile_(other.queuedFile_),
      complete_(other.complete_),
      written_(other.written_),
      buffer_(std::move(other.buffer_)) {}

ZipEntryCopy::~ZipEntryCopy() {
  if (fd_ >= 0) ::close(fd_);
  // An abandoned or failed copy still has to give up its queued file; a complete one was already
  // passed to SyncAndClose.
  if (queue_ != nullptr && !complete_) queue_->Close(queuedFile_);
}

Result<bool> ZipEntryCopy::Continue(Deadline deadline) {
  using Done = Result<bool>;
  if (complete_) return Done(true);
  if (queue_ != nullptr && !queue_->hasRoom()) return Done(false);
  // The body runs before the clock is looked at, so even a deadline already past makes progress by
  // one chunk.
  do {
    // One byte beyond the limit is enough to know the entry is too large.
    std::uint64_t room = maxBytes_ - written_;
    // With a limit of 300000 and full reads, the first round asks for 262144 bytes, leaving room
    // for 37856, and the second asks for 37857. At room 0 it still asks for one byte, so a read of
    // 0 means the end of the entry and never an empty request.
    std::size_t want = room < buffer_.size() ? static_cast<std::size_t>(room) + 1 : buffer_.size();
    Result<std::size_t> read = stream_.Read(std::span<char>(buffer_.data(), want));
    if (!read) return Done::Failure(read.error());
    if (read.value() == 0) {
      Status closed = CloseFile();
      if (!closed) return Done::Failure(closed.error());
      return Done(true);
    }
    // Refusing before the write keeps written_ at or below maxBytes_, so the subtraction that
    // gives room cannot wrap around.
    if (read.value() > room) {
      oversized_ = true;
      return Done::Failure(oversizedError_);
    }
    Status wrote = WriteChunk(std::string_view(buffer_.data(), read.value()));
    if (!wrote) return Done::Failure(wrote.error());
  } while (std::chrono::steady_clock::now() < deadline && (queue_ == nullptr || queue_->hasRoom()));
  return Done(false);
}

Status ZipEntryCopy::WriteChunk(std::string_view chunk) {
  if (queue_ != nullptr) {
    if (onChunk_) onChunk_(chunk);
    // The chunk is a view of buffer_, which the next read overwrites, so the queue gets a copy.
    // written_ is still the chunk's offset in the file and may advance only afterwards.
    queue_->Write(queuedFile_, written_, std::string(chunk));
    written_ += chunk.size();
    return Status::Ok();
  }
  std::size_t done = 0;
  while (done < chunk.size()) {
    // write may take fewer bytes than asked; the loop goes on from done, and an interrupted call
    // is repeated with nothing counted.
    ssize_t wrote = ::write(fd_, chunk.data() + done, chunk.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return Status::Failure(SystemError("cannot write", destination_));
    done += static_cast<std::size_t>(wrote);
  }
  // Start writeback now without waiting for it; the commit's sync then has little left to do.
  ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(chunk.size()), SYNC_FILE_RANGE_WRITE);
  written_ += chunk.size();
  if (onChunk_) onChunk_(chunk);
  return Status::Ok();
}

Status ZipEntryCopy::CloseFile() {
  complete_ = true;
  if (queue_ != nullptr) {
    // complete_ is already set, which keeps the destructor from closing the queued file a second
    // time.
    queue_->SyncAndClose(queuedFile_);
    return Status::Ok();
  }
  // fd_ is cleared whatever close returns, so the destructor won't close a number that may since
  // belong to another file. An error here can be a late write failure, hence the wording.
  int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0) return Status::Failure(SystemError("cannot write", destination_));
  return Status::Ok();
}

}  // namespace tilehaven
