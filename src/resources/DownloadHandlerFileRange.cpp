// The resumable download handler: range requests over a temporary file.
#include "resources/DownloadHandlerFileRange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/engine.h"
#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "platform/util/composite_format.h"
#include "platform/util/message_excerpt.h"
#include "resources/disk_space.h"
#include "resources/durable_files.h"

namespace OrvoABManager {

using tilehaven::ConsoleLog;
using tilehaven::Format;
using tilehaven::files::FileError;

namespace {

constexpr long kFirstRefusedStatus = 400;

std::error_code LastError() { return {errno, std::system_category()}; }

double Now() { return tilehaven::Engine::Current().clock().Now(); }

// The first byte position of "bytes N-M/L", or -1 when the text has another shape.
std::int64_t RangeStart(const std::string& contentRange) {
  constexpr std::string_view unit = "bytes ";
  if (contentRange.compare(0, unit.size(), unit) != 0) return -1;
  std::int64_t start = -1;
  const char* first = contentRange.data() + unit.size();
  auto [end, error] = std::from_chars(first, contentRange.data() + contentRange.size(), start);
  if (error != std::errc() || end == first || *end != '-') return -1;
  return start;
}

// The number of bytes of "bytes N-M/L" (M - N + 1), or -1 when the text has another shape.
std::int64_t RangeLength(const std::string& contentRange) {
  std::int64_t start = RangeStart(contentRange);
  std::size_t dash = contentRange.find('-');
  if (start < 0 || dash == std::string::npos) return -1;
  std::int64_t last = -1;
  const char* first = contentRange.data() + dash + 1;
  auto [end, error] = std::from_chars(first, contentRange.data() + contentRange.size(), last);
  if (error != std::errc() || end == first || last < start) return -1;
  return last - start + 1;
}

// `path` opened for appending (created, with its folder, when missing).
int OpenForAppending(const std::string& path) {
  constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0 && errno == ENOENT) {
    std::filesystem::path file(path);
    if (file.has_parent_path()) tilehaven::files::EnsureDirectory(file.parent_path());
    fd = ::open(path.c_str(), flags, 0666);
  }
  if (fd < 0) throw FileError("cannot open file for appending", path, LastError());
  return fd;
}

}  // namespace

DownloadHandlerFileRange::DownloadHandlerFileRange(std::string path, tilehaven::WebRequest& request, std::int64_t length,
                                                   std::size_t receiveBufferSize)
    : DownloadHandlerFileRange(path, OpenForAppending(path), -1, request, length, receiveBufferSize) {}

DownloadHandlerFileRange::DownloadHandlerFileRange(std::string path, int fd, std::int64_t kept, tilehaven::WebRequest& request,
                                                   std::int64_t length, std::size_t receiveBufferSize)
    : DownloadHandlerScript(receiveBufferSize),
      Path(std::move(path)),
      webRequest(request.weak_from_this()),
      fd_(fd),
      expectedLength_(length) {
  if (kept < 0) {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
      std::error_code code = LastError();
      Clean();
      throw FileError("cannot read the length of file", Path, code);
    }
    kept = status.st_size;
  }
  LocalFileSize = kept;
  CurFileSize = LocalFileSize;
  if (LocalFileSize < length) {
    request.SetRequestHeader("Range", "bytes=" + std::to_string(LocalFileSize) + "-");
  } else {
    // Nothing to resume: the length is unknown, or the file is already as long as expected.
    if (LocalFileSize > 0) Empty();
  }
}

DownloadHandlerFileRange::~DownloadHandlerFileRange() {
  ConsoleLog::Log("[Download] ~DownloadHandlerFileRange()");
  Clean();
}

float DownloadHandlerFileRange::Speed() const {
  auto hundredths = static_cast<std::int64_t>(DownloadSpeed / 1024.0f * 100.0f);
  return static_cast<float>(hundredths) / 100.0f;
}

void DownloadHandlerFileRange::Clean() {
  DownloadSpeed = 0;
  if (fd_ < 0) return;
  // Writes go straight to the descriptor, so there is no buffer to flush; the project's files are
  // flushed before its version is recorded.
  if (::close(fd_) != 0) ConsoleLog::Error(Format("[Download] closing {0} failed: {1}", Path, std::strerror(errno)));
  fd_ = -1;
}

void DownloadHandlerFileRange::Dispose() {
  ConsoleLog::Log("[Download] Dispose()");
  Clean();
}

void DownloadHandlerFileRange::ManualDispose() {
  ConsoleLog::Log("[Download] ManualDispose()");
  Clean();
}

std::vector<std::uint8_t> DownloadHandlerFileRange::GetData() const {
  ConsoleLog::Log("[Download] GetData()");
  return {};
}

std::string DownloadHandlerFileRange::GetText() const { return {}; }

void DownloadHandlerFileRange::ReceiveContentLength(std::uint64_t contentLength) {
  const tilehaven::WebRequest* served = request();
  long status = served != nullptr ? served->responseCode() : 0;
  if (status == 200 && LocalFileSize > 0) {
    // The server ignored the range and sends the whole file: start the file over.
    Empty();
  } else if (status == 206) {
    refusal_ = RangeMismatch();
  }
  TotalFileSize = LocalFileSize + AnnouncedLength(contentLength);
  LastTime = static_cast<float>(Now());
  LastDataSize = static_cast<float>(CurFileSize);
  if (StartDownloadEvent) StartDownloadEvent();
}

bool DownloadHandlerFileRange::ReceiveData(const std::uint8_t* data, std::size_t dataLength) {
  const tilehaven::WebRequest* served = request();
  long status = served != nullptr ? served->responseCode() : 0;
  if (data == nullptr || dataLength == 0 || status >= kFirstRefusedStatus) {
    ConsoleLog::Log(Format("[Download] ReceiveData return false: data: {0} length: {1} responseCode: {2}",
                           data == nullptr ? "null" : "byte[]", dataLength, status));
    return false;
  }
  if (!refusal_.empty()) {
    Fail(refusal_);
    return false;
  }
  // A server sending more than the file's listed length must not fill the disk, and what it sent
  // cannot be trusted or resumed: a temporary file of the listed length would pass for a complete
  // one at the next attempt. The file starts over and the request fails.
  if (expectedLength_ > 0 && static_cast<std::uint64_t>(expectedLength_ - CurFileSize) < dataLength) {
    try {
      Empty();
    } catch (const FileError&) {
      // Closed by Empty; the request fails either way.
    }
    Fail(Format("the answer is longer than the {0} bytes listed for {1}", expectedLength_, tilehaven::MessageExcerpt(Path)));
    return false;
  }
  if (!Append(data, dataLength)) return false;
  CurFileSize += static_cast<std::int64_t>(dataLength);
  double now = Now();
  if (now - LastTime >= 1.0) {
    DownloadSpeed = static_cast<float>((static_cast<double>(CurFileSize) - LastDataSize) / (now - LastTime));
    LastTime = static_cast<float>(now);
    LastDataSize = static_cast<float>(CurFileSize);
  }
  if (DownloadedSizeUpdateEvent) DownloadedSizeUpdateEvent(static_cast<std::uint64_t>(CurFileSize));
  return true;
}

void DownloadHandlerFileRange::CompleteContent() {
  DownloadHandlerScript::CompleteContent();
  // The whole answer is in: its flush to the device runs beside the frames from now on.
  if (fd_ >= 0) FlushDownload(std::exchange(fd_, -1), Path);
  Clean();
}

float DownloadHandlerFileRange::GetProgress() const {
  if (TotalFileSize == 0) return 0.0f;
  // A server may send more than it announced; progress stays a fraction.
  return static_cast<float>(std::min(1.0, static_cast<double>(CurFileSize) / static_cast<double>(TotalFileSize)));
}

void DownloadHandlerFileRange::OnAbort() { Clean(); }

void DownloadHandlerFileRange::Empty() {
  if (::ftruncate(fd_, 0) != 0) {
    std::error_code code = LastError();
    Clean();
    throw FileError("cannot empty file", Path, code);
  }
  LocalFileSize = 0;
  CurFileSize = 0;
}

bool DownloadHandlerFileRange::Append(const std::uint8_t* data, std::size_t length) {
  if (fd_ < 0) {
    Fail(Format("[Download] {0} is closed; {1} bytes arrived after the end", Path, length));
    return false;
  }
  while (length > 0) {
    ssize_t written = ::write(fd_, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      int code = errno;
      Fail(Format("{0}cannot write file \"{1}\": {2}", IsDiskFull(std::error_code(code, std::system_category())) ? kDiskFullText : "", Path,
                  std::strerror(code)));
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

std::int64_t DownloadHandlerFileRange::AnnouncedLength(std::uint64_t contentLength) const {
  const tilehaven::WebRequest* served = request();
  std::string text = served != nullptr ? served->GetResponseHeader("Content-Length").value_or("") : "";
  if (text.empty() && contentLength == 0 && served != nullptr && served->responseCode() == 206) {
    // A part sent without a length (chunked) still says how many bytes it holds; without them the
    // total would be the kept bytes alone and the progress would run past 1.
    std::int64_t part = RangeLength(served->GetResponseHeader("Content-Range").value_or(""));
    if (part >= 0) return part;
  }
  if (text.empty()) return static_cast<std::int64_t>(contentLength);
  std::int64_t length = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error == std::errc() && end == text.data() + text.size() && length >= 0) return length;
  std::string why = error == std::errc::result_out_of_range ? "the number is out of range" : "not a whole number";
  ConsoleLog::Log("获取文件长度失败,contentLengthStr:" + text + "," + why);
  return static_cast<std::int64_t>(contentLength);
}

// Why a partial answer cannot be appended: it must continue exactly where the file ends.
std::string DownloadHandlerFileRange::RangeMismatch() const {
  const tilehaven::WebRequest* served = request();
  std::string range = served != nullptr ? served->GetResponseHeader("Content-Range").value_or("") : "";
  if (RangeStart(range) == LocalFileSize) return {};
  return Format("{0} answered the range from byte {1} with \"Content-Range: {2}\"; the part does not continue {3}",
                served != nullptr ? served->url() : std::string(), LocalFileSize, range, Path);
}

}  // namespace OrvoABManager
