// A web request over libcurl: easy handle set-up, callbacks and completion.
#include "platform/web/curl_transfer.h"

#include <charconv>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/services/application.h"
#include "platform/web/header_names.h"
#include "platform/web/web_errors.h"
#include "platform/web/web_requests.h"

namespace tilehaven {
namespace {

// Large enough that a fast download makes few callbacks, small next to a frame's memory.
constexpr long kReceiveBufferBytes = 512 * 1024;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// "HTTP/1.1 404 Not Found" -> 404, "Not Found"; also "HTTP/2 200".
bool ParseStatusLine(std::string_view line, long& status, std::string& reason) {
  if (line.substr(0, 5) != "HTTP/") return false;
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  std::string_view rest = line.substr(space + 1);
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), status);
  if (error != std::errc()) return false;
  reason = std::string(Trim(rest.substr(static_cast<std::size_t>(end - rest.data()))));
  return true;
}

}  // namespace

CurlTransfer::CurlTransfer(WebRequest& request, const std::string& caBundle) : Transfer(request) {
  easy_ = curl_easy_init();
  if (easy_ == nullptr) throw std::bad_alloc();
  const WebRequest::Impl& settings = *this->request();
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  // SIGPIPE is ignored by the process (TransferPump); the resolver runs in its own thread, so no
  // alarm signal is needed for its time-outs either.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_URL, settings.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, settings.redirectLimit > 0 ? 1L : 0L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, static_cast<long>(settings.redirectLimit));
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundle.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, caBundle.c_str());
  if (settings.timeout.count() > 0) curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
  const TransferLimits& limits = WebRequests::transferLimits();
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedTime.count()));
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  std::string agent = Application::productName() + "/" + Application::version();
  curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  SetMethodAndBody(settings);
  SetHeaders(settings);
}

CurlTransfer::~CurlTransfer() {
  if (multi_ != nullptr) curl_multi_remove_handle(multi_, easy_);
  curl_easy_cleanup(easy_);
  curl_slist_free_all(headers_);
}

CURLMcode CurlTransfer::AddTo(CURLM* multi) {
  CURLMcode code = curl_multi_add_handle(multi, easy_);
  if (code == CURLM_OK) multi_ = multi;
  return code;
}

void CurlTransfer::SetMethodAndBody(const WebRequest::Impl& request) {
  upload_ = request.upload;
  const std::string& method = request.method;
  if (method == "HEAD") {
    curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
  } else if (method == "GET" && !upload_) {
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  } else if (method == "POST" || upload_) {
    // A body goes out as POST data; other methods keep their name on the request line.
    static const std::vector<std::uint8_t> kEmpty;
    const std::vector<std::uint8_t>& body = upload_ ? upload_->data() : kEmpty;
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data()));
    if (method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

void CurlTransfer::SetHeaders(const WebRequest::Impl& request) {
  auto add = [this](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers_, line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    headers_ = grown;
  };
  for (const auto& [name, value] : request.requestHeaders) {
    // "Name;" is curl's way of sending a header with an empty value.
    add(value.empty() ? name + ";" : name + ": " + value);
  }
  // No "Expect: 100-continue" round trip before a body.
  if (!FindHeader(request.requestHeaders, "Expect")) add("Expect:");
  if (upload_ && !FindHeader(request.requestHeaders, "Content-Type")) {
    // Without this curl would label every body as a form.
    add(upload_->contentType().empty() ? std::string("Content-Type:") : "Content-Type: " + upload_->contentType());
  }
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
}

// ---- callbacks (inside curl_multi_perform) ----------------------------------------------

std::size_t CurlTransfer::OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  std::shared_ptr<WebRequest> alive = transfer.Lock();
  if (!alive) return CURL_WRITEFUNC_ERROR;
  std::size_t length = size * count;
  bool accepted = transfer.request()->DeliverBody(reinterpret_cast<const std::uint8_t*>(data), length);
  // The handler may have aborted its own request meanwhile.
  if (!accepted || transfer.request() == nullptr) {
    transfer.refused_ = accepted == false;
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  if (transfer.request() != nullptr) transfer.HeaderLine(std::string_view(data, size * count));
  return size * count;
}

int CurlTransfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  if (transfer.request() == nullptr) return 1;
  transfer.request()->uploaded = static_cast<std::uint64_t>(uploaded);
  return 0;
}

void CurlTransfer::HeaderLine(std::string_view line) {
  WebRequest::Impl& request = *this->request();
  long status = 0;
  std::string reason;
  if (ParseStatusLine(line, status, reason)) {
    request.ResponseStatus(status, std::move(reason));
    return;
  }
  if (Trim(line).empty()) {
    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    request.SetContentLength(length);
    return;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  request.AddResponseHeader(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
}

// ---- outside callbacks ------------------------------------------------------------------

bool CurlTransfer::Flush() {
  if (request() == nullptr) return true;
  return request()->Flush();
}

long CurlTransfer::Finish(CURLcode code) {
  long connections = 0;
  curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connections);
  if (request() == nullptr) return connections;
  curl_off_t uploaded = 0;
  if (curl_easy_getinfo(easy_, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK) request()->uploaded = static_cast<std::uint64_t>(uploaded);
  if (code == CURLE_OK) {
    Complete(WebRequestResult::Success, {});
  } else if (code == CURLE_WRITE_ERROR && refused_) {
    Complete(WebRequestResult::DataProcessingError, request()->RefusalText());
  } else {
    Complete(web_errors::TransportResult(code), web_errors::TransportText(code));
  }
  return connections;
}

}  // namespace tilehaven
