// How a response reaches a request and its download handler, and how the request completes.
#include <utility>

#include "platform/services/console_log.h"
#include "platform/web/web_errors.h"
#include "platform/web/web_request_impl.h"

namespace tilehaven {
namespace {
// Takes in a response as a transfer reports it, holds the body to the size limit, feeds the
// download handler and settles the request's result and error text. Data enters through
// DeliverBody, which starts the body on its first call; Complete starts it itself when no data
// came, then flushes and completes the handler, or aborts it. The flags bodyStarted and
// bodyTooLarge carry what happened on the way into the later steps.
constexpr long kFirstErrorStatus = 400;
}

// The result is false so that Guard can return it as the hook's refusal. The catch-all matters
// because an exception leaving a noexcept function would terminate the process.
bool detail::DownloadFeed::Failed(DownloadHandler& handler, const std::string& what) noexcept {
  try {
    std::string url = handler.request_ != nullptr ? handler.request_->url() : std::string("a web request");
    handler.Fail("Download handler failed: " + what);
    ConsoleLog::Exception("download handler of " + url + " threw: " + what);
  } catch (...) {
    // Out of memory while reporting; the refusal itself still stands.
  }
  return false;
}

void WebRequest::Impl::ResponseStatus(long status, std::string reason) {
  // A new status line (after a redirect or an interim answer) starts a new set of headers.
  responseCode = status;
  reasonPhrase = std::move(reason);
  responseHeaders.clear();
  // Without this, the length announced by a redirect would be checked against the limit for the
  // final body.
  contentLength = -1;
}

void WebRequest::Impl::AddResponseHeader(std::string name, std::string value) {
  responseHeaders.emplace_back(std::move(name), std::move(value));
}

void WebRequest::Impl::SetContentLength(std::int64_t length) { contentLength = length; }

bool WebRequest::Impl::StartBody() {
  if (bodyStarted) return true;
  bodyStarted = true;
  // An announced length above the limit is refused before anything is written.
  if (maxBodySize > 0 && contentLength > 0 && static_cast<std::uint64_t>(contentLength) > maxBodySize) {
    bodyTooLarge = true;
    return false;
  }
  if (!download) return true;
  // An unannounced length (-1) and an announced zero both reach the handler as 0.
  return detail::DownloadFeed::Start(*download, contentLength > 0 ? static_cast<std::uint64_t>(contentLength) : 0);
}

bool WebRequest::Impl::DeliverBody(const std::uint8_t* data, std::size_t length) {
  if (!StartBody()) return false;
  std::size_t taken = length;
  if (maxBodySize > 0 && downloaded + length > maxBodySize) {
    bodyTooLarge = true;
    // With a limit of 100, 90 bytes taken and 20 arriving, the handler still gets 10, then
    // DeliverBody returns false. A body of exactly 100 passes.
    taken = static_cast<std::size_t>(maxBodySize - downloaded);
  }
  downloaded += taken;
  bool accepted = !download || taken == 0 || detail::DownloadFeed::Data(*download, data, taken);
  return accepted && !bodyTooLarge;
}

bool WebRequest::Impl::Flush() {
  if (!bodyStarted || !download) return true;
  return detail::DownloadFeed::Flush(*download);
}

std::string WebRequest::Impl::RefusalText() const {
  if (bodyTooLarge) return web_errors::BodyTooLargeText(maxBodySize);
  if (download && !download->error().empty()) return download->error();
  return web_errors::kRefused;
}

void WebRequest::Impl::Complete(WebRequestResult transport, std::string transportError) {
  // The first outcome stands; a repeated call must not run the handler's last hooks again.
  if (stage == RequestStage::Done) return;
  transfer = nullptr;
  WebRequestResult outcome = transport;
  std::string text = std::move(transportError);
  if (transport == WebRequestResult::Success) {
    // StartBody is needed here for an answer without a body, whose handler has not yet seen its
    // start. Each step runs only if the one before it was accepted.
    bool handled = StartBody() && Flush() && (!download || detail::DownloadFeed::Complete(*download));
    if (!handled) {
      outcome = WebRequestResult::DataProcessingError;
      text = RefusalText();
      if (download) detail::DownloadFeed::Abort(*download);
    }
  } else if (download) {
    detail::DownloadFeed::Abort(*download);
  }
  // A lost connection keeps its transport error even if a 500 status had already arrived.
  bool answered = outcome == WebRequestResult::Success || outcome == WebRequestResult::DataProcessingError;
  if (answered && responseCode >= kFirstErrorStatus) {
    outcome = WebRequestResult::ProtocolError;
    text = web_errors::HttpStatusText(responseCode, reasonPhrase);
  }
  result = outcome;
  error = outcome == WebRequestResult::Success ? std::string() : std::move(text);
  stage = RequestStage::Done;
}

}  // namespace tilehaven
