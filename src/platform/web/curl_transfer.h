// A web request over libcurl: one easy handle in the pump's multi handle.
//
// The callbacks run inside curl_multi_perform on the frame thread: the header callback records
// the status line and headers of each response (a redirect starts a new set), the write
// callback hands body bytes to the request's download handler, and the progress callback stops
// a transfer whose request went away.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/web/transfer.h"

namespace tilehaven {

class CurlTransfer final : public Transfer {
 public:
  // Prepares the easy handle; the pump adds it to its multi handle.
  CurlTransfer(WebRequest& request, const std::string& caBundle);
  // Leaves the multi handle (if added) and frees the easy handle.
  ~CurlTransfer() override;

  CURL* easy() const { return easy_; }
  // Joins the multi handle; a failure (out of memory, in practice) is returned.
  CURLMcode AddTo(CURLM* multi);
  bool added() const { return multi_ != nullptr; }
  // Hands buffered data to the handler; false when it refused.
  bool Flush();
  // Completes the request with curl's result; returns the connections the transfer opened.
  long Finish(CURLcode code);

 private:
  void SetMethodAndBody(const WebRequest::Impl& request);
  void SetHeaders(const WebRequest::Impl& request);
  static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
  void HeaderLine(std::string_view line);

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::shared_ptr<UploadHandler> upload_;  // its bytes must live while curl sends them
  bool refused_ = false;
};

}  // namespace tilehaven
