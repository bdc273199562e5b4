// The to-file download handler: streams the body to disk as it arrives.
//
// The file is opened when the answer starts: created (with missing parent folders) or
// truncated, or in append mode continued, which suits a request that asked for "Range:
// bytes=N-" on a partial file. An append-mode answer of 200 carries the whole body, so the file
// is then rewritten from the start instead of growing a second copy. The body of an HTTP error
// (400 and above) is not written: the file is left as it was. Only the write buffer of the
// transfer is ever in memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/web/download_handler.h"

namespace tilehaven {

class DownloadHandlerFile final : public DownloadHandler {
 public:
  explicit DownloadHandlerFile(std::string path, bool append = false);
  ~DownloadHandlerFile() override;

  const std::string& path() const { return path_; }
  bool append() const { return append_; }
  // Delete the file this request opened when the transfer fails or is stopped; by default what
  // arrived is kept.
  bool removeFileOnAbort() const { return removeFileOnAbort_; }
  void SetRemoveFileOnAbort(bool remove) { removeFileOnAbort_ = remove; }
  // Bytes written to the file by this request.
  std::uint64_t writtenBytes() const { return written_; }
  // Closes the file.
  void Dispose() override;

 protected:
  bool OnResponseStart(std::uint64_t contentLength) override;
  bool OnData(const std::uint8_t* data, std::size_t length) override;
  bool OnComplete() override;
  void OnAbort() override;

 private:
  bool Close();
  std::string path_;
  bool append_;
  bool removeFileOnAbort_ = false;
  bool discard_ = false;
  bool opened_ = false;
  int fd_ = -1;
  std::uint64_t written_ = 0;
};

}  // namespace tilehaven
