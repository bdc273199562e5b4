// Inside of a web request: its settings, its response as it arrives, and its completion.
// Shared by the request and the transfers that serve it; not part of the public interface.
//
// A transfer reports the response through ResponseStatus, AddResponseHeader, DeliverBody and
// Flush, then ends it exactly once with Complete. Complete runs the handler's last hooks and
// turns the outcome into result and error text: an HTTP status of 400 or more wins over a
// handler's refusal, since it is the cause the caller needs to see.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/web/download_handler.h"
#include "platform/web/upload_handler.h"
#include "platform/web/web_request.h"

namespace tilehaven {

class Transfer;

namespace detail {
// The one door to a download handler's hooks. An exception escaping a hook must not unwind
// through libcurl or the frame loop: it counts as a refusal, with its text as the error.
class DownloadFeed {
 public:
  static void Attach(DownloadHandler& handler, const WebRequest* request) { handler.request_ = request; }
  static bool Start(DownloadHandler& handler, std::uint64_t length) {
    return Guard(handler, [&] { return handler.OnResponseStart(length); });
  }
  static bool Data(DownloadHandler& handler, const std::uint8_t* data, std::size_t length) {
    return Guard(handler, [&] { return handler.OnData(data, length); });
  }
  static bool Flush(DownloadHandler& handler) {
    return Guard(handler, [&] { return handler.OnFlush(); });
  }
  static bool Complete(DownloadHandler& handler) {
    handler.done_ = Guard(handler, [&] { return handler.OnComplete(); });
    return handler.done_;
  }
  static void Abort(DownloadHandler& handler) {
    Guard(handler, [&] {
      handler.OnAbort();
      return true;
    });
  }

 private:
  template <class Hook>
  static bool Guard(DownloadHandler& handler, Hook hook) noexcept {
    try {
      return hook();
    } catch (const std::exception& error) {
      return Failed(handler, error.what());
    } catch (...) {
      return Failed(handler, "unknown exception");
    }
  }
  static bool Failed(DownloadHandler& handler, const std::string& what) noexcept;
};
}  // namespace detail

enum class RequestStage { Unsent, Running, Done };

struct WebRequest::Impl {
  explicit Impl(WebRequest& owner) : self(owner) {}

  // Transfer side.
  void ResponseStatus(long status, std::string reason);
  void AddResponseHeader(std::string name, std::string value);
  void SetContentLength(std::int64_t length);
  bool DeliverBody(const std::uint8_t* data, std::size_t length);
  bool Flush();
  // Ends the request. `transport` is Success when the whole answer arrived.
  void Complete(WebRequestResult transport, std::string transportError);
  // The text for a handler that refused data.
  std::string RefusalText() const;

  WebRequest& self;
  std::string url;
  std::string method;
  HeaderList requestHeaders;
  std::shared_ptr<DownloadHandler> download;
  std::shared_ptr<UploadHandler> upload;
  bool disposeDownload = true;
  bool disposeUpload = true;
  std::chrono::milliseconds timeout{0};
  int redirectLimit = 32;
  std::uint64_t maxBodySize = 0;

  RequestStage stage = RequestStage::Unsent;
  WebRequestResult result = WebRequestResult::InProgress;
  std::string error;
  long responseCode = 0;
  std::string reasonPhrase;
  HeaderList responseHeaders;
  std::int64_t contentLength = -1;
  std::uint64_t downloaded = 0;
  std::uint64_t uploaded = 0;
  bool bodyStarted = false;
  bool bodyTooLarge = false;
  Transfer* transfer = nullptr;  // the running transfer, owned by the transfer pump

 private:
  bool StartBody();
};

}  // namespace tilehaven
