// Engine.Networking: web requests for Lua, their handlers, forms and the send operation.
//
// A request Lua makes (or HttpManager.Post prepares) is the platform's WebRequest: configured,
// then sent once with SendWebRequest, which returns an operation a coroutine can Yield on.
// The request completes in a frame's I/O poll; a script that drops every reference to a
// running request stops its transfer, so keep the request (or its operation) until it is done.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/web/download_handler.h"
#include "platform/web/download_handler_buffer.h"
#include "platform/web/download_handler_file.h"
#include "platform/web/upload_handler.h"
#include "platform/web/web_form.h"
#include "platform/web/web_request.h"

namespace tilehaven::lua {
namespace {

// What SendWebRequest returns: done when its request is.
class WebRequestAsyncOperation final : public WaitObject, public std::enable_shared_from_this<WebRequestAsyncOperation> {
 public:
  // The operation shares ownership of the request, so a script holding just the operation still
  // keeps the request alive. The pointer must not be null, as the accessors below dereference it
  // directly.
  explicit WebRequestAsyncOperation(std::shared_ptr<WebRequest> request) : request_(std::move(request)) {}
  // The operation keeps no state of its own: waiting ends as soon as the request reports done,
  // whatever its result. A script has to look at the request's result to tell success from
  // failure.
  bool keepWaiting() const override { return !request_->isDone(); }
  bool isDone() const { return request_->isDone(); }
  // Only the download side is reported; for upload progress a script reads uploadedBytes on the
  // request.
  float progress() const { return request_->downloadProgress(); }
  const std::shared_ptr<WebRequest>& webRequest() const { return request_; }

 private:
  std::shared_ptr<WebRequest> request_;
};

// Sends first and wraps afterwards, so if Send throws, no operation is created. shared_from_this
// requires the request to be owned by a shared_ptr already, otherwise it throws std::bad_weak_ptr.
std::shared_ptr<WebRequestAsyncOperation> Send(WebRequest& request) {
  request.Send();
  return std::make_shared<WebRequestAsyncOperation>(request.shared_from_this());
}

// This is the form overload of WebRequest.Post; the other overload takes the body as a string.
std::shared_ptr<WebRequest> PostForm(const std::string& url, const WebForm& form) {
  auto request = WebRequest::Create(url, "POST");
  auto body = std::make_shared<UploadHandlerRaw>(form.data());
  // The content type is taken from the same form as the body, so the header describes the bytes
  // actually sent.
  body->SetContentType(form.contentType());
  request->SetUploadHandler(std::move(body));
  // A buffer handler is attached so that the response can be read from the request's
  // downloadHandler.
  request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
  return request;
}

// Flattens the headers into a map that becomes a Lua value. Keys compare case-sensitively, so
// names differing only in case stay separate entries.
std::map<std::string, std::string> ResponseHeaders(const WebRequest& request) {
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : request.responseHeaders()) headers[name] = value;  // a repeated header: the last
  return headers;
}

void SetTimeout(WebRequest& request, int seconds) {
  // The check runs before the request is touched, so a rejected value leaves the old time-out in
  // place. Zero passes the check.
  if (seconds < 0) throw std::invalid_argument("WebRequest.timeout: " + std::to_string(seconds) + " is negative; 0 means no time-out");
  request.SetTimeout(std::chrono::seconds(seconds));
}

// Handlers are registered base first: the concrete download and upload handlers name
// DownloadHandler and UploadHandler in Base.
void RegisterHandlers(lua_State* L) {
  // The base has no constructor for Lua; scripts create one of the derived handlers and reach
  // text, data and error through this class.
  Class<DownloadHandler>(L, "Engine.Networking.DownloadHandler")
      .ReadOnly("text", &DownloadHandler::text)
      .ReadOnly("data", [](const DownloadHandler& handler) { return handler.data(); })
      .ReadOnly("isDone", &DownloadHandler::isDone)
      .ReadOnly("error", &DownloadHandler::error)
      .Method("Dispose", &DownloadHandler::Dispose);
  Class<DownloadHandlerBuffer>(L, "Engine.Networking.DownloadHandlerBuffer").Base<DownloadHandler>().Constructor<>();
  // The path can be given alone or with a bool, each form being its own constructor overload.
  Class<DownloadHandlerFile>(L, "Engine.Networking.DownloadHandlerFile")
      .Base<DownloadHandler>()
      .Constructor<std::string>()
      .Constructor<std::string, bool>()
      .ReadOnly("path", &DownloadHandlerFile::path)
      .Property("removeFileOnAbort", &DownloadHandlerFile::removeFileOnAbort, &DownloadHandlerFile::SetRemoveFileOnAbort);

  Class<UploadHandler>(L, "Engine.Networking.UploadHandler")
      .ReadOnly("data", [](const UploadHandler& handler) { return handler.data(); })
      .Property("contentType", &UploadHandler::contentType, &UploadHandler::SetContentType);
  // The constructor is a lambda returning a shared_ptr, so Lua and a request can share the handler
  // once it is assigned to uploadHandler.
  Class<UploadHandlerRaw>(L, "Engine.Networking.UploadHandlerRaw").Base<UploadHandler>().Constructor([](const Bytes& data) {
    return std::make_shared<UploadHandlerRaw>(data);
  });

  // AddBinaryData gets empty strings for its last two arguments when a script leaves them out.
  Class<WebForm>(L, "Engine.Networking.WebForm")
      .Constructor<>()
      .Method("AddField", &WebForm::AddField)
      .Method("AddBinaryData", WithDefaults(&WebForm::AddBinaryData, std::string(), std::string()))
      .ReadOnly("data", &WebForm::data)
      .ReadOnly("contentType", &WebForm::contentType);
}

void RegisterRequest(lua_State* L) {
  // Each name is paired with its enumerator explicitly, so this list does not depend on the order
  // of the C++ enum.
  Enum<WebRequestResult>(L, "Engine.Networking.WebRequestResult")
      .Value("InProgress", WebRequestResult::InProgress)
      .Value("Success", WebRequestResult::Success)
      .Value("ConnectionError", WebRequestResult::ConnectionError)
      .Value("ProtocolError", WebRequestResult::ProtocolError)
      .Value("DataProcessingError", WebRequestResult::DataProcessingError);

  // No constructor is registered, so a script obtains an operation from SendWebRequest.
  Class<WebRequestAsyncOperation>(L, "Engine.Networking.WebRequestAsyncOperation")
      .ReadOnly("isDone", &WebRequestAsyncOperation::isDone)
      .ReadOnly("progress", &WebRequestAsyncOperation::progress)
      .ReadOnly("keepWaiting", &WebRequestAsyncOperation::keepWaiting)
      .ReadOnly("webRequest", &WebRequestAsyncOperation::webRequest);

  // The timeout is exchanged with Lua in whole seconds but read back from a millisecond count,
  // with integer division: a script's 5 is stored as 5000 ms and reads as 5, while 1500 ms set
  // from C++ would read as 1. Post takes either a string body or a WebForm, the latter going to
  // PostForm. SendWebRequest is bound to Send above, which is what gives Lua an operation to wait
  // on rather than the bare request.
  Class<WebRequest>(L, "Engine.Networking.WebRequest")
      .Constructor([](const std::string& url) { return WebRequest::Create(url); })
      .Constructor([](const std::string& url, const std::string& method) { return WebRequest::Create(url, method); })
      .Static("Get", [](const std::string& url) { return WebRequest::Get(url); })
      .Static("Head", [](const std::string& url) { return WebRequest::Head(url); })
      .Static(
          "Post", [](const std::string& url, const std::string& body) { return WebRequest::Post(url, body); }, &PostForm)
      .Static("EscapeURL", [](const std::string& text) { return FormEncode(text); })
      .Property("url", &WebRequest::url, &WebRequest::SetUrl)
      .Property("method", &WebRequest::method, &WebRequest::SetMethod)
      .Property(
          "timeout", [](const WebRequest& request) { return static_cast<int>(request.timeout().count() / 1000); }, &SetTimeout)
      .Property("redirectLimit", &WebRequest::redirectLimit, &WebRequest::SetRedirectLimit)
      .Property("downloadHandler", &WebRequest::downloadHandler, &WebRequest::SetDownloadHandler)
      .Property("uploadHandler", &WebRequest::uploadHandler, &WebRequest::SetUploadHandler)
      .Property("disposeDownloadHandlerOnDispose", &WebRequest::disposeDownloadHandlerOnDispose,
                &WebRequest::SetDisposeDownloadHandlerOnDispose)
      .Property("disposeUploadHandlerOnDispose", &WebRequest::disposeUploadHandlerOnDispose, &WebRequest::SetDisposeUploadHandlerOnDispose)
      .Method("SetRequestHeader", &WebRequest::SetRequestHeader)
      .Method("GetRequestHeader", [](const WebRequest& request, const std::string& name) { return request.GetRequestHeader(name); })
      .Method("GetResponseHeader", [](const WebRequest& request, const std::string& name) { return request.GetResponseHeader(name); })
      .Method("GetResponseHeaders", &ResponseHeaders)
      .Method("SendWebRequest", &Send)
      .Method("Abort", &WebRequest::Abort)
      .Method("Dispose", &WebRequest::Dispose)
      .ReadOnly("isSent", &WebRequest::isSent)
      .ReadOnly("isDone", &WebRequest::isDone)
      .ReadOnly("keepWaiting", &WebRequest::keepWaiting)
      .ReadOnly("result", &WebRequest::result)
      .ReadOnly("responseCode", &WebRequest::responseCode)
      .ReadOnly("error", &WebRequest::error)
      .ReadOnly("downloadProgress", &WebRequest::downloadProgress)
      .ReadOnly("downloadedBytes", &WebRequest::downloadedBytes)
      .ReadOnly("uploadedBytes", &WebRequest::uploadedBytes);
}

}  // namespace

void RegisterEngineWebRequests(lua_State* L) {
  // The handler and form classes go first, since the request's properties and its Post overload
  // use them.
  RegisterHandlers(L);
  RegisterRequest(L);
}

}  // namespace tilehaven::lua
