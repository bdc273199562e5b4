// A web request: one HTTP(S) exchange, or one read of a local file, completed by the frame loop.
//
// A request is configured, then sent once with Send(), which returns at once. The transfer runs
// while the frame loop polls I/O and while it waits for the next frame; the download handler is
// fed on the frame thread as data arrives, and the request completes (isDone, result, error) in
// the I/O poll at the start of a frame, never inside Send(). Abort() completes it at once.
// Requests are shared records: whoever holds one keeps it alive. Dropping the last reference to a
// running request stops its transfer silently, so keep it until it is done.
//
// A FrameTask waits for one with `co_await request;` (it is a WaitObject).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/wait_object.h"

namespace tilehaven {

class DownloadHandler;
class UploadHandler;

// How a request ended. Transport failures are ConnectionError, HTTP statuses of 400 and above
// ProtocolError, a download handler that refused or failed to store data DataProcessingError.
enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };
const char* WebRequestResultName(WebRequestResult result);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class WebRequest final : public WaitObject, public std::enable_shared_from_this<WebRequest> {
 public:
  // A request without handlers; Send() needs it to be owned by a shared_ptr, as these give.
  static std::shared_ptr<WebRequest> Create(std::string url, std::string method = "GET");
  // GET into an in-memory buffer (text() and the handler's data()).
  static std::shared_ptr<WebRequest> Get(std::string url);
  // GET streamed into `file` (created or truncated when the answer arrives).
  static std::shared_ptr<WebRequest> GetToFile(std::string url, std::string file);
  static std::shared_ptr<WebRequest> Head(std::string url);
  // POST of the raw bytes of `body` with no content type, answer in memory.
  static std::shared_ptr<WebRequest> Post(std::string url, std::string body);

  WebRequest(std::string url, std::string method);
  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // ---- configuration: changing it after Send() throws std::logic_error ----
  const std::string& url() const;
  void SetUrl(std::string url);
  const std::string& method() const;
  void SetMethod(std::string method);
  // Replaces a header of the same name (names compare case-insensitively). A name or value
  // holding a line break throws std::invalid_argument.
  void SetRequestHeader(std::string name, std::string value);
  std::optional<std::string> GetRequestHeader(std::string_view name) const;
  const HeaderList& requestHeaders() const;

  const std::shared_ptr<DownloadHandler>& downloadHandler() const;
  void SetDownloadHandler(std::shared_ptr<DownloadHandler> handler);
  const std::shared_ptr<UploadHandler>& uploadHandler() const;
  void SetUploadHandler(std::shared_ptr<UploadHandler> handler);
  // Whether Dispose() also disposes and releases the handlers (both true by default).
  bool disposeDownloadHandlerOnDispose() const;
  void SetDisposeDownloadHandlerOnDispose(bool dispose);
  bool disposeUploadHandlerOnDispose() const;
  void SetDisposeUploadHandlerOnDispose(bool dispose);

  // Whole-request bound; zero (the default) means none. A request that runs out ends with
  // "Request timeout". Measured in real time, also under the manual clock.
  std::chrono::milliseconds timeout() const;
  void SetTimeout(std::chrono::milliseconds timeout);
  // Redirects followed (http and https only); 0 follows none. Default 32.
  int redirectLimit() const;
  void SetRedirectLimit(int limit);
  // The most body bytes taken from the answer; zero (the default) means no limit. A longer or
  // longer announced body ends the request as a DataProcessingError once the limit is reached
  // (the handler got the bytes up to it): a server cannot fill memory or disk beyond it.
  std::uint64_t maxBodySize() const;
  void SetMaxBodySize(std::uint64_t bytes);

  // ---- life ----
  // Starts the transfer and returns at once. Needs an Engine (its I/O poll completes requests)
  // and shared ownership; a second Send() throws std::logic_error.
  void Send();
  // Stops a running request, which completes at once with "Request aborted"; does nothing to a
  // finished one. An unsent request completes as aborted too, so nobody waits for it forever.
  void Abort();
  // Aborts, then disposes and releases the handlers as the dispose flags say.
  void Dispose();

  // ---- outcome ----
  bool isSent() const;
  bool isDone() const;
  bool keepWaiting() const override { return !isDone(); }
  WebRequestResult result() const;
  // Empty on success; otherwise one of a small set of stable texts, e.g. "HTTP/1.1 404 Not
  // Found", "Cannot connect to destination host", "Request timeout", "Received no data".
  const std::string& error() const;
  // The final response's status (0 before any); local files answer 200, 206 or 404.
  long responseCode() const;
  // Headers of the final response, in arrival order; lookup is case-insensitive.
  std::optional<std::string> GetResponseHeader(std::string_view name) const;
  const HeaderList& responseHeaders() const;
  // The handler's own figure when it has one, else received / announced length (0 if unknown);
  // 1 once done without error.
  float downloadProgress() const;
  std::uint64_t downloadedBytes() const;
  std::uint64_t uploadedBytes() const;
  // The download handler's text (empty without a handler or for handlers that keep nothing).
  std::string text() const;

  // For the web transfer machinery only.
  struct Impl;
  Impl& internals() { return *impl_; }

 private:
  void RequireUnsent(const char* what) const;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tilehaven
