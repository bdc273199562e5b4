// HttpManager.
#include "net/HttpManager.h"

#include <stdexcept>

#include "platform/services/application.h"
#include "platform/web/download_handler_buffer.h"
#include "platform/web/http_url.h"
#include "platform/web/upload_handler.h"

// Wraps the platform's web services for callers that want a prepared request or an address opened
// outside the app. Post only assembles the request and returns it unsent, while OpenUrl acts at
// once.
std::shared_ptr<tilehaven::WebRequest> HttpManager::Post(const std::string& url, const std::string& param) {
  auto request = tilehaven::WebRequest::Create(url, "POST");
  request->SetDownloadHandler(std::make_shared<tilehaven::DownloadHandlerBuffer>());
  request->SetUploadHandler(std::make_shared<tilehaven::UploadHandlerRaw>(param));
  request->SetDisposeDownloadHandlerOnDispose(true);
  request->SetDisposeUploadHandlerOnDispose(true);
  return request;
}

void HttpManager::OpenUrl(const std::string& url) {
  tilehaven::NormalisedUrl address = tilehaven::NormaliseHttpUrl(url);
  if (!address.ok()) {
    throw std::invalid_argument("HttpManager.OpenUrl: cannot open \"" + url + "\": " + address.reason +
                                "; pass an absolute http or https address");
  }
  // The normalised address is passed on, whereas the error above quotes the caller's own text so
  // that it can be recognised.
  tilehaven::Application::OpenURL(address.url);
}
