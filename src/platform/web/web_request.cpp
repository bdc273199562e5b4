// The web request record: configuration, life and outcome.
#include "platform/web/web_request.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/web/download_handler_buffer.h"
#include "platform/web/download_handler_file.h"
#include "platform/web/header_names.h"
#include "platform/web/transfer_pump.h"
#include "platform/web/web_errors.h"
#include "platform/web/web_request_impl.h"

namespace tilehaven {

// Keeps the settings, stage and outcome of one web request and guards when each may change. The
// factories create a request and attach handlers, the setters work only while it is unsent, and
// Send() passes it to the TransferPump, which runs the transfer. Abort(), Dispose() and the
// destructor can each stop a running transfer through the pump's Cancel(). The state lives in
// Impl, which the transfer code shares, so the outcome methods simply report what was recorded
// there.
const char* WebRequestResultName(WebRequestResult result) {
  switch (result) {
    case WebRequestResult::InProgress: return "InProgress";
    case WebRequestResult::Success: return "Success";
    case WebRequestResult::ConnectionError: return "ConnectionError";
    case WebRequestResult::ProtocolError: return "ProtocolError";
    case WebRequestResult::DataProcessingError: return "DataProcessingError";
  }
  return "InProgress";
}

// ---- creation ---------------------------------------------------------------------------

std::shared_ptr<WebRequest> WebRequest::Create(std::string url, std::string method) {
  return std::make_shared<WebRequest>(std::move(url), std::move(method));
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  auto request = Create(std::move(url));
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  return request;
}

std::shared_ptr<WebRequest> WebRequest::GetToFile(std::string url, std::string file) {
  auto request = Create(std::move(url));
  request->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(std::move(file)));
  return request;
}

// No download handler is attached, so text() stays empty; the outcome is read from the status and
// the response headers.
std::shared_ptr<WebRequest> WebRequest::Head(std::string url) { return Create(std::move(url), "HEAD"); }

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body) {
  auto request = Create(std::move(url), "POST");
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  // The body is copied into the handler. Its content type is left empty, so the handler adds no
  // Content-Type header.
  request->SetUploadHandler(std::make_shared<UploadHandlerRaw>(body));
  return request;
}

WebRequest::WebRequest(std::string url, std::string method) : impl_(std::make_unique<Impl>(*this)) {
  impl_->url = std::move(url);
  impl_->method = std::move(method);
}

WebRequest::~WebRequest() {
  if (impl_->transfer != nullptr) {
    // Nobody is left to see the outcome; the handler still hears that its transfer stopped.
    TransferPump::Instance().Cancel(*impl_);
    if (impl_->download) detail::DownloadFeed::Abort(*impl_->download);
  }
  // The handler is shared and may outlive the request, so its link back is cleared before the
  // request is gone.
  if (impl_->download) detail::DownloadFeed::Attach(*impl_->download, nullptr);
}

// ---- configuration ----------------------------------------------------------------------

void WebRequest::RequireUnsent(const char* what) const {
  // Any stage but Unsent is refused, which covers running, finished and aborted requests alike.
  // The setters call this before they touch a field, so a refused change leaves the request as it
  // was.
  if (impl_->stage != RequestStage::Unsent) {
    throw std::logic_error(std::string("WebRequest: cannot ") + what + " of " + impl_->url + " after it was sent or aborted");
  }
}

const std::string& WebRequest::url() const { return impl_->url; }
void WebRequest::SetUrl(std::string url) {
  RequireUnsent("change the URL");
  impl_->url = std::move(url);
}

const std::string& WebRequest::method() const { return impl_->method; }
void WebRequest::SetMethod(std::string method) {
  RequireUnsent("change the method");
  // In HTTP a space ends the method on the request line and a line break ends the line, so neither
  // may appear inside it.
  if (method.empty() || method.find_first_of(" \r\n\t") != std::string::npos) {
    throw std::invalid_argument("WebRequest: invalid method \"" + method + "\"");
  }
  impl_->method = std::move(method);
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  RequireUnsent("set a header");
  if (!IsHeaderName(name)) throw std::invalid_argument("WebRequest: invalid header name \"" + name + "\"");
  // A line break would end this header and let the rest of the value be read as another one.
  if (value.find_first_of("\r\n") != std::string::npos) {
    throw std::invalid_argument("WebRequest: the value of header " + name + " holds a line break");
  }
  HeaderList& headers = impl_->requestHeaders;
  // Old entries go first, while name is still intact; the next line moves it away. Setting
  // "accept" after "Accept" leaves one entry, spelled the new way and placed at the end of the
  // list.
  std::erase_if(headers, [&](const auto& header) { return SameHeaderName(header.first, name); });
  headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const { return FindHeader(impl_->requestHeaders, name); }
const HeaderList& WebRequest::requestHeaders() const { return impl_->requestHeaders; }

const std::shared_ptr<DownloadHandler>& WebRequest::downloadHandler() const { return impl_->download; }
void WebRequest::SetDownloadHandler(std::shared_ptr<DownloadHandler> handler) {
  RequireUnsent("change the download handler");
  // The old handler is detached before the new one is attached. In the reverse order, setting the
  // same handler again would leave it without its request. A null handler is allowed and simply
  // removes the current one.
  if (impl_->download) detail::DownloadFeed::Attach(*impl_->download, nullptr);
  impl_->download = std::move(handler);
  if (impl_->download) detail::DownloadFeed::Attach(*impl_->download, this);
}

const std::shared_ptr<UploadHandler>& WebRequest::uploadHandler() const { return impl_->upload; }
void WebRequest::SetUploadHandler(std::shared_ptr<UploadHandler> handler) {
  RequireUnsent("change the upload handler");
  impl_->upload = std::move(handler);
}

bool WebRequest::disposeDownloadHandlerOnDispose() const { return impl_->disposeDownload; }
// Not guarded by RequireUnsent(), since the flag is read only in Dispose() and so can still be
// changed while the request runs or after it is done.
void WebRequest::SetDisposeDownloadHandlerOnDispose(bool dispose) { impl_->disposeDownload = dispose; }
bool WebRequest::disposeUploadHandlerOnDispose() const { return impl_->disposeUpload; }
void WebRequest::SetDisposeUploadHandlerOnDispose(bool dispose) { impl_->disposeUpload = dispose; }

std::chrono::milliseconds WebRequest::timeout() const { return impl_->timeout; }
void WebRequest::SetTimeout(std::chrono::milliseconds timeout) {
  RequireUnsent("change the timeout");
  // Zero passes, because it stands for no time limit; only negative values are refused.
  if (timeout.count() < 0) throw std::invalid_argument("WebRequest: negative timeout for " + impl_->url);
  impl_->timeout = timeout;
}

int WebRequest::redirectLimit() const { return impl_->redirectLimit; }
void WebRequest::SetRedirectLimit(int limit) {
  RequireUnsent("change the redirect limit");
  if (limit < 0) throw std::invalid_argument("WebRequest: negative redirect limit for " + impl_->url);
  impl_->redirectLimit = limit;
}

std::uint64_t WebRequest::maxBodySize() const { return impl_->maxBodySize; }
void WebRequest::SetMaxBodySize(std::uint64_t bytes) {
  RequireUnsent("change the body size limit");
  impl_->maxBodySize = bytes;
}

// ---- life -------------------------------------------------------------------------------

void WebRequest::Send() {
  RequireUnsent("send it again");
  // weak_from_this() is empty for a request on the stack or in a unique_ptr. Such a request is
  // turned away here, before the pump sees it.
  if (weak_from_this().expired()) {
    throw std::logic_error("WebRequest: " + impl_->url + " must be owned by a shared_ptr to be sent (use WebRequest::Create)");
  }
  TransferPump::Instance().Start(*this);
}

void WebRequest::Abort() {
  // A finished request keeps the result and error it already has, so aborting late or twice
  // changes nothing.
  if (impl_->stage == RequestStage::Done) return;
  // An unsent request has no transfer to cancel but is still completed below, which releases
  // anyone waiting on it.
  if (impl_->transfer != nullptr) TransferPump::Instance().Cancel(*impl_);
  impl_->Complete(WebRequestResult::ConnectionError, web_errors::kAborted);
}

void WebRequest::Dispose() {
  // The transfer is stopped before the handlers are disposed, so none is disposed while its
  // request is still running. For a finished request this does nothing and the outcome stays
  // readable.
  Abort();
  if (impl_->disposeDownload && impl_->download) {
    impl_->download->Dispose();
    // Detached before the reference is dropped, as others may still hold the handler. Afterwards
    // text() returns an empty string, and a second Dispose() finds no handler and skips this
    // block. With the flag off, the handler stays attached and its text can still be read.
    detail::DownloadFeed::Attach(*impl_->download, nullptr);
    impl_->download.reset();
  }
  if (impl_->disposeUpload && impl_->upload) {
    impl_->upload->Dispose();
    impl_->upload.reset();
  }
}

// ---- outcome ----------------------------------------------------------------------------

bool WebRequest::isSent() const { return impl_->stage != RequestStage::Unsent; }
bool WebRequest::isDone() const { return impl_->stage == RequestStage::Done; }
WebRequestResult WebRequest::result() const { return impl_->result; }
const std::string& WebRequest::error() const { return impl_->error; }
long WebRequest::responseCode() const { return impl_->responseCode; }

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const { return FindHeader(impl_->responseHeaders, name); }
const HeaderList& WebRequest::responseHeaders() const { return impl_->responseHeaders; }

float WebRequest::downloadProgress() const {
  if (impl_->download) {
    // A handler's own figure is returned unchanged, ahead of the byte counts and even ahead of
    // success.
    if (std::optional<float> own = impl_->download->progress()) return *own;
  }
  // Checked before the length, so an answer that never announced one still ends at 1 instead of 0.
  if (impl_->result == WebRequestResult::Success) return 1.0f;
  if (impl_->contentLength <= 0) return 0.0f;
  // With 512 of 2048 bytes received this gives 0.25. If more arrives than was announced, say 300
  // of 200, the 1.5 is capped to 1. A request that failed partway keeps the fraction it had
  // reached.
  double fraction = static_cast<double>(impl_->downloaded) / static_cast<double>(impl_->contentLength);
  return static_cast<float>(std::min(fraction, 1.0));
}

std::uint64_t WebRequest::downloadedBytes() const { return impl_->downloaded; }
std::uint64_t WebRequest::uploadedBytes() const { return impl_->uploaded; }
std::string WebRequest::text() const { return impl_->download ? impl_->download->text() : std::string(); }

}  // namespace tilehaven
