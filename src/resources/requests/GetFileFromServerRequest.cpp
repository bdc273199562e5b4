// A file of a project version, fetched from the download server.
#include "resources/requests/GetFileFromServerRequest.h"

#include <stdexcept>

#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "platform/web/web_request.h"
#include "resources/OrvoABTools.h"
#include "resources/answer_limits.h"

namespace OrvoABManager {

// Downloads one file of a project version as text. The constructor refuses an empty base URL; the
// task then builds the address, sends a single GET and leaves either text or an error behind. Both
// outcomes end in the same completion, so a waiter has to look at error() before it uses text.
GetFileFromServerRequest::GetFileFromServerRequest(std::string baseUrl) : url(std::move(baseUrl)) {
  if (url.empty()) throw std::invalid_argument("url is null ! 请配置后重试!");
}

tilehaven::FrameTask<> GetFileFromServerRequest::GetFileFromServer(std::string projectName, std::string version, std::string fileName) {
  std::shared_ptr<GetFileFromServerRequest> self = shared_from_this();  // the task keeps its request alive
  request_url = OrvoABTools::ServerPath(url, projectName, version, fileName);
  std::shared_ptr<tilehaven::WebRequest> request = tilehaven::WebRequest::Get(request_url);
  // Set before Send so that the limit holds for the whole transfer. It is the limit for
  // descriptions, whatever fileName names.
  request->SetMaxBodySize(AnswerLimits::Current().descriptionBytes);
  request->Send();
  co_await request;
  if (request->error().empty()) {
    text = request->text();
  } else {
    SetError(request->error());
    if (request->responseCode() == 404) {
      tilehaven::ConsoleLog::Error(tilehaven::Format("网络路径:{0} 不存在!请检查 url 填写是否正确!", request_url));
    }
  }
  SetIsCompleted(true);
}

}  // namespace OrvoABManager
