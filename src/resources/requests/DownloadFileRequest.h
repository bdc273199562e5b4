// DownloadFileRequest: one file downloaded through "<localfile>.tempFile" and moved into place.
//
// Made by Download() and shared by URL (key "DownloadFileRequest:{url}"), so two callers never
// append to one temporary file. Its FrameTask finishes at once, without the network, when the
// temporary file already holds the expected length; otherwise it sends a GET whose handler is a
// DownloadHandlerFileRange (resuming from the temporary file), updates progress, speed and size
// once per frame, and when the transfer ends either moves the temporary file over `localfile` (an
// atomic rename: the destination is replaced only by a complete download) or completes with the
// web request's error, keeping the temporary file for the next attempt. A 416 answer means the
// temporary file no longer fits the server's file; it is deleted, so the next attempt starts over.
// A 206 answer whose part does not continue the temporary file (a wrong "Content-Range") also
// deletes it, and the download is tried once more from zero before the request fails.
//
// With an expected digest (`md5`, as a signed description lists it) the complete temporary file
// must have it before it replaces `localfile`; otherwise it is deleted and the request fails
// naming both digests, so a file that is not the listed one never takes the destination's place.
//
// Completion: always, with or without error. Stopping the task (its CoroutineStarter destroyed)
// completes the request with an error and drops the transfer; the temporary file stays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace tilehaven {
class WebRequest;
}

namespace OrvoABManager {

class DownloadHandlerFileRange;

class DownloadFileRequest : public CustomAsyncOperation<DownloadFileRequest> {
 public:
  static constexpr const char* tempSuffix = ".tempFile";

  // Starts (or joins) the download of `file_url` into `localfile`; `length` 0 = unknown, `md5`
  // empty = not checked. A body longer than `length` fails the request once that length is in
  // the temporary file; for an unknown length `unknownLengthLimit` bounds it (0: no bound).
  static std::shared_ptr<DownloadFileRequest> Download(const std::string& file_url, const std::string& localfile, std::int64_t length,
                                                       const std::string& md5 = "", std::uint64_t unknownLengthLimit = 0);

  DownloadFileRequest(std::string file_url, std::string localfile, std::int64_t length, std::string md5 = "",
                      std::uint64_t unknownLengthLimit = 0);

  std::string file_url;
  std::string localfile;
  std::int64_t length = 0;
  std::string md5;
  std::string tempfile;
  std::uint64_t unknownLengthLimit = 0;
  float lastProgress = 0;
  std::int32_t Speed = 0;           // bytes per second
  std::int64_t DownloadedSize = 0;  // bytes in the temporary file, earlier attempts included

  tilehaven::FrameTask<> Run();

 protected:
  // Releases the web request and its handler (and with it the open temporary file).
  void OnCompleted() override;

 private:
  void UpdateFigures();
  void Finish();

  std::shared_ptr<tilehaven::WebRequest> request_;
  std::shared_ptr<DownloadHandlerFileRange> handler_;
  bool sidecar_ = true;  // the temporary file's record may be a sidecar, to remove with it
};

}  // namespace OrvoABManager
