// Download handlers: where a web request puts the body of its answer.
//
// The request drives its handler on the frame thread, in this order, for the final response
// (after redirects):
//   1. OnResponseStart(contentLength) once, when the first body byte arrives or, for an empty
//      body, when the transfer ends; the status and headers are then known. The length is the
//      announced one, 0 when the server announced none.
//   2. OnData(bytes) for each piece received, never empty.
//   3. OnFlush() at each frame's I/O poll and before completion (buffering handlers hand over
//      what they hold).
//   4. OnComplete() when the whole body arrived, or OnAbort() when the transfer failed or was
//      stopped (possibly before any step above). Nothing is called afterwards.
// A hook that returns false stops the transfer, and the request fails with the handler's
// error() or, when the handler gave none, "Download handler refused the data".
// A handler serves one request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tilehaven {

class WebRequest;
namespace detail {
class DownloadFeed;
}

class DownloadHandler {
 public:
  virtual ~DownloadHandler() = default;
  DownloadHandler() = default;
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;

  // What the handler kept of the body (in-memory handlers); empty for the others.
  std::vector<std::uint8_t> data() const { return GetData(); }
  std::string text() const { return GetText(); }
  // True once the whole body was received and handled.
  bool isDone() const { return done_; }
  // Why the handler refused data (for example a failed disk write); empty otherwise.
  const std::string& error() const { return error_; }
  // The handler's own progress figure, 0 to 1, for handlers that know better than the request.
  virtual std::optional<float> progress() const { return std::nullopt; }
  // Releases what the handler holds (open files). Called by WebRequest::Dispose.
  virtual void Dispose() {}

 protected:
  virtual std::vector<std::uint8_t> GetData() const { return {}; }
  virtual std::string GetText() const { return {}; }

  virtual bool OnResponseStart(std::uint64_t /*contentLength*/) { return true; }
  virtual bool OnData(const std::uint8_t* data, std::size_t length) = 0;
  virtual bool OnFlush() { return true; }
  virtual bool OnComplete() { return true; }
  virtual void OnAbort() {}

  // Records why data was refused; the request reports this text as its error.
  void Fail(std::string error) { error_ = std::move(error); }
  // The request being served while it is attached (status code and headers), else nullptr.
  const WebRequest* request() const { return request_; }

 private:
  friend class detail::DownloadFeed;
  const WebRequest* request_ = nullptr;
  std::string error_;
  bool done_ = false;
};

}  // namespace tilehaven
