// DownloadHandlerFileRange: the resumable download handler, appending to a temporary file.
//
// At construction it opens its file for appending. When the file already holds fewer bytes than
// the expected length, it asks the server for the rest ("Range: bytes=N-") and appends what comes;
// otherwise (length unknown, or the file at least as long as expected) it empties the file and
// fetches everything. Nothing of the content is kept in memory: each chunk the scriptable handler
// hands over (at most one 1 MiB buffer) is written straight to the file.
//
// A server that ignores the range and answers 200 sends the whole file, so the file is emptied
// before that body is written; a 206 answer that starts elsewhere than the file's end, and the
// body of any HTTP error, are refused, so the temporary file only ever holds a prefix of the file.
// The file is closed by Clean(): at the end of the content, when the transfer fails, on disposal
// and at destruction, whichever comes first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web/download_handler_script.h"
#include "platform/web/web_request.h"

namespace OrvoABManager {

class DownloadHandlerFileRange : public tilehaven::DownloadHandlerScript {
 public:
  // Creates the folder of `path` when missing and opens the file, and sets the "Range" header of
  // `request` when resuming. Throws tilehaven::files::FileError when the file cannot be opened.
  // `receiveBufferSize` is the scriptable handler's buffer (1 MiB unless given).
  DownloadHandlerFileRange(std::string path, tilehaven::WebRequest& request, std::int64_t length,
                           std::size_t receiveBufferSize = kDefaultReceiveBufferSize);
  // The same over `fd`, `path` already open for appending with `kept` bytes in it; takes it over.
  DownloadHandlerFileRange(std::string path, int fd, std::int64_t kept, tilehaven::WebRequest& request, std::int64_t length,
                           std::size_t receiveBufferSize = kDefaultReceiveBufferSize);
  ~DownloadHandlerFileRange() override;

  std::string Path;                                 // the temporary file written
  std::weak_ptr<tilehaven::WebRequest> webRequest;  // the request served
  std::int64_t LocalFileSize = 0;                   // length of the file when the handler was made
  std::int64_t TotalFileSize = 0;                   // LocalFileSize + the length announced now
  std::int64_t CurFileSize = 0;                     // bytes in the file now
  float LastTime = 0;                               // seconds since start of the last speed sample
  float LastDataSize = 0;                           // CurFileSize at that sample
  float DownloadSpeed = 0;                          // bytes per second, refreshed at most once a second

  // Raised when the response length is known, and after each chunk with CurFileSize.
  std::function<void()> StartDownloadEvent;
  std::function<void(std::uint64_t)> DownloadedSizeUpdateEvent;

  // Kilobytes per second, cut to two decimals.
  float Speed() const;
  std::int64_t FileSize() const { return TotalFileSize; }
  float DownloadProgress() const { return GetProgress(); }
  std::int64_t DownloadedSize() const { return CurFileSize; }

  // True when the server answered the range with a part that does not continue the file.
  bool rangeRefused() const { return !refusal_.empty(); }

  // Flushes and closes the file; further calls do nothing.
  void Clean();
  void Dispose() override;
  void ManualDispose();

 protected:
  std::vector<std::uint8_t> GetData() const override;
  std::string GetText() const override;
  bool ReceiveData(const std::uint8_t* data, std::size_t dataLength) override;
  void ReceiveContentLength(std::uint64_t contentLength) override;
  void CompleteContent() override;
  float GetProgress() const override;
  void OnAbort() override;

 private:
  void Empty();
  bool Append(const std::uint8_t* data, std::size_t length);
  std::int64_t AnnouncedLength(std::uint64_t contentLength) const;
  std::string RangeMismatch() const;

  int fd_ = -1;
  std::int64_t expectedLength_ = 0;  // the file's listed length; 0: unknown
  std::string refusal_;              // why the answer's body must not go into the file, if it must not
};

}  // namespace OrvoABManager
