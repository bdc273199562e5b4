// The to-file download handler.
#include "platform/web/download_handler_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/web/web_request.h"

namespace tilehaven {
namespace {

constexpr long kPartialContent = 206;
constexpr long kFirstErrorStatus = 400;

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

DownloadHandlerFile::DownloadHandlerFile(std::string path, bool append) : path_(std::move(path)), append_(append) {}

DownloadHandlerFile::~DownloadHandlerFile() { Close(); }

void DownloadHandlerFile::Dispose() { Close(); }

bool DownloadHandlerFile::OnResponseStart(std::uint64_t) {
  long status = request() != nullptr ? request()->responseCode() : 0;
  if (status >= kFirstErrorStatus) {
    discard_ = true;
    return true;
  }
  std::error_code ignored;
  std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  int mode = append_ && status == kPartialContent ? O_APPEND : O_TRUNC;
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0644);
  if (fd_ < 0) {
    Fail("Cannot open file " + path_ + ": " + Reason(errno));
    return false;
  }
  opened_ = true;
  return true;
}

bool DownloadHandlerFile::OnData(const std::uint8_t* data, std::size_t length) {
  if (discard_) return true;
  while (length > 0) {
    ssize_t wrote = ::write(fd_, data, length);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      Fail("Cannot write file " + path_ + ": " + Reason(wrote < 0 ? errno : EIO));
      return false;
    }
    data += wrote;
    length -= static_cast<std::size_t>(wrote);
    written_ += static_cast<std::uint64_t>(wrote);
  }
  return true;
}

bool DownloadHandlerFile::OnComplete() { return Close(); }

void DownloadHandlerFile::OnAbort() {
  Close();
  if (removeFileOnAbort_ && opened_) ::unlink(path_.c_str());
}

bool DownloadHandlerFile::Close() {
  if (fd_ < 0) return true;
  int result = ::close(fd_);
  fd_ = -1;
  if (result != 0 && errno != EINTR) {
    Fail("Cannot write file " + path_ + ": " + Reason(errno));
    return false;
  }
  return true;
}

}  // namespace tilehaven
