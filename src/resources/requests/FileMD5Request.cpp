// File digests, whole or block by block over frames.
#include "resources/requests/FileMD5Request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/util/md5.h"

namespace OrvoABManager {
namespace {

// An open file for the digest; closed when the task's frame goes, also when it is stopped.
class DigestSource {
 public:
  explicit DigestSource(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = Failure("cannot open");
      return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
      error_ = Failure("cannot read");
    } else if (!S_ISREG(status.st_mode)) {
      error_ = "md5file() fail, error:cannot read " + path_ + ": not a regular file";
    } else {
      length_ = status.st_size;
    }
  }
  DigestSource(const DigestSource&) = delete;
  DigestSource& operator=(const DigestSource&) = delete;
  ~DigestSource() {
    if (fd_ >= 0) ::close(fd_);
  }

  const std::string& error() const { return error_; }
  std::int64_t length() const { return length_; }

  // Fills `buffer` with up to `size` bytes; fewer only at the end of the file. -1 on failure.
  std::int64_t Read(char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
      ssize_t got = ::read(fd_, buffer + filled, size - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error_ = Failure("cannot read");
        return -1;
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(filled);
  }

 private:
  // The texts of OrvoABTools::md5file, so that a digest fails alike on either path.
  std::string Failure(const char* action) const {
    return std::string("md5file() fail, error:") + action + " " + path_ + ": " + std::strerror(errno);
  }

  std::string path_;
  int fd_ = -1;
  std::int64_t length_ = 0;
  std::string error_;
};

// The whole file in one step.
std::string DigestWhole(DigestSource& source) {
  tilehaven::Md5 digest;
  auto buffer = std::make_unique_for_overwrite<char[]>(64 * 1024);
  while (true) {
    std::int64_t got = source.Read(buffer.get(), 64 * 1024);
    if (got <= 0) break;
    digest.Update(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
  }
  return source.error().empty() ? digest.Finish() : std::string();
}

}  // namespace

std::int32_t FileMD5Request::BlockSize(std::int64_t length) {
  auto block = static_cast<std::int32_t>(length / 200);
  return std::clamp(block, file_stream_buffer_min, file_stream_buffer_max);
}

tilehaven::FrameTask<> FileMD5Request::CaculateMD5(std::string filePath) {
  std::shared_ptr<FileMD5Request> self = shared_from_this();  // the task keeps its request alive
  auto file = std::make_unique<DigestSource>(filePath);
  DigestSource& source = *file;
  if (source.error().empty() && source.length() < md5_max_file_size) {
    md5 = DigestWhole(source);
  } else if (source.error().empty()) {
    tilehaven::Md5 digest;
    std::int32_t blockSize = BlockSize(source.length());
    auto block = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(blockSize));
    std::int64_t position = 0;
    for (int blocks = 1;; ++blocks) {
      std::int64_t got = source.Read(block.get(), static_cast<std::size_t>(blockSize));
      if (got < 0) break;
      digest.Update(std::string_view(block.get(), static_cast<std::size_t>(got)));
      position += got;
      // The last block is short, or ends exactly at the length measured when the file was opened.
      if (got < blockSize || position >= source.length()) break;
      if (blocks % blocks_per_frame == 0) co_await tilehaven::NextFrame{};
    }
    if (source.error().empty()) md5 = digest.Finish();
  }
  std::string failure = source.error();
  file.reset();
  co_await tilehaven::NextFrame{};
  if (failure.empty()) {
    Completed();
  } else {
    Completed(failure);
  }
}

}  // namespace OrvoABManager
