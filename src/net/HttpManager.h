// HttpManager: prepares POST requests with a text body and opens addresses outside the app.
#pragma once

#include <memory>
#include <string>

#include "platform/web/web_request.h"

// Lua reaches this class as the global HttpManager, so it lives outside any namespace.
class HttpManager {
 public:
  // A POST for `url` with the UTF-8 bytes of `param` as its raw body (no content type, no
  // other header) and an in-memory buffer for the answer, both released with the request.
  // Nothing is sent: the caller sends it, waits for it and reads its error.
  static std::shared_ptr<tilehaven::WebRequest> Post(const std::string& url, const std::string& param);

  // Hands the normal form of the absolute http or https address `url` to the application's
  // open-URL service. Anything else is misuse: std::invalid_argument naming the address.
  static void OpenUrl(const std::string& url);
};
