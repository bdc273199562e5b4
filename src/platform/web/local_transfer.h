// A web request for a local path or file:// URL, read straight from the file.
//
// The built-in data directory is read through web requests (on the phone it is only reachable
// that way), so local reads answer like a small HTTP server: 200 with Content-Length, 206 with
// Content-Range for a "Range: bytes=N-" or "bytes=N-M" request header, 416 for a range past the
// end, and 404 (error "Cannot read file <path>: No such file or directory") for a missing file.
// Only GET and HEAD are served. Bytes are read in slices as the pump allows, so a large file
// does not stall a frame; the request completes in a frame's I/O poll, never inside Send().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/web/transfer.h"

namespace tilehaven {

class LocalTransfer final : public Transfer {
 public:
  // Opens the file now; a failure is reported when the pump next completes transfers.
  LocalTransfer(WebRequest& request, std::string path);
  // A transfer that only ends the request with this outcome at the next completion point.
  LocalTransfer(WebRequest& request, WebRequestResult result, std::string error);
  ~LocalTransfer() override;

  // Reads at most `budget` bytes into the request's handler.
  void Read(std::size_t budget);
  // True when only the completion is left (everything read, or a failure waiting).
  bool readyToComplete() const { return remaining_ == 0 || failure_ != WebRequestResult::Success; }
  void Finish();

 private:
  void Open();
  void Fail(WebRequestResult result, std::string error);
  void AnswerRange(std::uint64_t size);

  std::string path_;
  int fd_ = -1;
  std::uint64_t remaining_ = 0;
  WebRequestResult failure_ = WebRequestResult::Success;
  std::string error_;
  std::unique_ptr<std::uint8_t[]> slice_;
};

}  // namespace tilehaven
