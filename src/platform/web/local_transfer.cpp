// Local file reads for web requests.
#include "platform/web/local_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/web/header_names.h"

namespace tilehaven {
namespace {

// Upper bound on one read() and so on one DeliverBody call, as well as the size of the buffer each
// reading transfer holds.
constexpr std::size_t kSliceBytes = 1024 * 1024;

// Both ends are inclusive, as in the header: "bytes=0-0" is one byte. An empty last means up to
// the end of the file.
struct ByteRange {
  std::uint64_t first = 0;
  std::optional<std::uint64_t> last;
};

// Accepts only text that is a number from start to end. from_chars stops at the first non-digit,
// so "12x" is caught by comparing end with the end of the text, and a value beyond 64 bits comes
// back as an error.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "bytes=N-" or "bytes=N-M"; anything else (suffix or multiple ranges) is ignored, as a
// server may ignore a range it does not serve and send the whole file.
std::optional<ByteRange> ParseRange(std::string_view value) {
  constexpr std::string_view kUnit = "bytes=";
  if (value.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  value.remove_prefix(kUnit.size());
  std::size_t dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::optional<std::uint64_t> first = ParseNumber(value.substr(0, dash));
  if (!first) return std::nullopt;
  ByteRange range{*first, std::nullopt};
  std::string_view last = value.substr(dash + 1);
  if (!last.empty()) {
    range.last = ParseNumber(last);
    // A last part that is no number, such as the "2-3" left from "bytes=1-2-3", or one below
    // first, as in "bytes=5-2", drops the whole range, so the answer is a plain 200.
    if (!range.last || *range.last < range.first) return std::nullopt;
  }
  return range;
}

std::string CannotRead(const std::string& path, int error) { return "Cannot read file " + path + ": " + std::strerror(error); }

}  // namespace

LocalTransfer::LocalTransfer(WebRequest& request, std::string path) : Transfer(request), path_(std::move(path)) { Open(); }

LocalTransfer::LocalTransfer(WebRequest& request, WebRequestResult result, std::string error) : Transfer(request) {
  Fail(result, std::move(error));
}

LocalTransfer::~LocalTransfer() {
  if (fd_ >= 0) ::close(fd_);
}

// Zeroing remaining_ ends the read loop and makes the transfer ready to complete; the outcome
// waits in failure_ and error_ until Finish hands it to the request.
void LocalTransfer::Fail(WebRequestResult result, std::string error) {
  failure_ = result;
  error_ = std::move(error);
  remaining_ = 0;
}

void LocalTransfer::Open() {
  WebRequest::Impl& request = *this->request();
  if (request.method != "GET" && request.method != "HEAD") {
    Fail(WebRequestResult::ConnectionError, "Cannot " + request.method + " a local file: " + path_);
    return;
  }
  // O_CLOEXEC keeps the descriptor from leaking into programs this process executes.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  // errno is taken right after the failing call, before another call can overwrite it. Opening a
  // directory read-only succeeds, hence the separate EISDIR test below.
  int error = fd_ < 0 ? errno : (::fstat(fd_, &status) != 0 ? errno : 0);
  if (error == 0 && S_ISDIR(status.st_mode)) error = EISDIR;
  if (error != 0) {
    // A missing file answers 404, as the phone's built-in data reads do.
    if (error == ENOENT) request.ResponseStatus(404, "Not Found");
    Fail(WebRequestResult::ConnectionError, CannotRead(path_, error));
    return;
  }
  AnswerRange(static_cast<std::uint64_t>(status.st_size));
  // Done after AnswerRange so that a HEAD still announces the length a GET would have, yet reads
  // nothing.
  if (request.method == "HEAD") remaining_ = 0;
}

void LocalTransfer::AnswerRange(std::uint64_t size) {
  WebRequest::Impl& request = *this->request();
  std::optional<std::string> header = FindHeader(request.requestHeaders, "Range");
  std::optional<ByteRange> range = header ? ParseRange(*header) : std::nullopt;
  // For an empty file every range lands here, since first >= 0 always holds. remaining_ stays 0
  // and no failure is set, so the request completes as a success with status 416.
  if (range && range->first >= size) {
    request.ResponseStatus(416, "Range Not Satisfiable");
    request.AddResponseHeader("Content-Range", "bytes */" + std::to_string(size));
    request.AddResponseHeader("Content-Length", "0");
    request.SetContentLength(0);
    return;
  }
  std::uint64_t first = range ? range->first : 0;
  // A last beyond the file is cut to its final byte: for 1000 bytes, "bytes=200-5000" gives first
  // 200, last 999, remaining_ 800 and "bytes 200-999/1000". Size 0 is handled apart because size -
  // 1 would wrap round.
  std::uint64_t last = size == 0 ? 0 : std::min(range && range->last ? *range->last : size - 1, size - 1);
  remaining_ = size == 0 ? 0 : last - first + 1;
  if (range) {
    request.ResponseStatus(206, "Partial Content");
    request.AddResponseHeader("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    if (::lseek(fd_, static_cast<off_t>(first), SEEK_SET) < 0) Fail(WebRequestResult::ConnectionError, CannotRead(path_, errno));
  } else {
    request.ResponseStatus(200, "OK");
  }
  request.AddResponseHeader("Content-Length", std::to_string(remaining_));
  request.SetContentLength(static_cast<std::int64_t>(remaining_));
}

void LocalTransfer::Read(std::size_t budget) {
  // Allocated at the first real read and kept for later ones, so HEAD, failed and empty transfers
  // never pay for it. The bytes are left uninitialised; only those read() filled are delivered.
  if (!slice_ && remaining_ > 0) slice_ = std::make_unique_for_overwrite<std::uint8_t[]>(kSliceBytes);
  // request() is tested on every turn because the handler run by DeliverBody may cancel the
  // request, which detaches this transfer.
  while (budget > 0 && remaining_ > 0 && request() != nullptr) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({kSliceBytes, budget, remaining_}));
    ssize_t got = ::read(fd_, slice_.get(), want);
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 while bytes are still owed means the file shrank after its size was taken; the
    // announced Content-Length can no longer be met, so this is an error.
    if (got <= 0) {
      Fail(WebRequestResult::ConnectionError, got < 0 ? CannotRead(path_, errno) : "Cannot read file " + path_ + ": it ended early");
      return;
    }
    std::size_t length = static_cast<std::size_t>(got);
    remaining_ -= length;
    budget -= std::min(budget, length);
    // A refusal counts as a failure only while the request is still attached; after a cancel there
    // is nothing left to report to.
    if (!request()->DeliverBody(slice_.get(), length) && request() != nullptr) {
      Fail(WebRequestResult::DataProcessingError, request()->RefusalText());
      return;
    }
  }
}

void LocalTransfer::Finish() {
  if (failure_ != WebRequestResult::Success) {
    Complete(failure_, error_);
  } else {
    Complete(WebRequestResult::Success, {});
  }
}

}  // namespace tilehaven
