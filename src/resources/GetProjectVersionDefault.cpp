// The built-in version query over the download server's version file.
#include "resources/GetProjectVersionDefault.h"

#include "platform/engine.h"
#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "platform/util/white_space.h"
#include "platform/web/web_request.h"
#include "resources/AssetBundleManager.h"
#include "resources/answer_limits.h"
#include "resources/records/Profile.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::FrameTask;

std::string GetProjectVersionDefault::VersionFileUrl(const std::string& url, const std::string& projectName) {
  return Format("{0}/versions/{1}/version.txt", url, projectName);
}

void GetProjectVersionDefault::GetProjectVersion(const std::string& projectName) {
  // A step that throws (no profile, no engine) still answers, so the request never waits for good.
  tilehaven::Handle<GetProjectVersionDefault> self = handle<GetProjectVersionDefault>();
  FrameTask<> task = Query(projectName);
  task.OnFailure([self](const std::string& message) {
    if (GetProjectVersionDefault* live = self.get(); live != nullptr && !live->is_done) {
      live->error = message;
      live->is_done = true;
    }
  });
  tilehaven::Engine::Current().StartTask(*this, std::move(task));
}

FrameTask<> GetProjectVersionDefault::Query(std::string projectName) {
  is_done = false;
  error.clear();
  version.clear();
  co_await tilehaven::NextFrame{};

  std::string url = AssetBundleManager::RequireProfile(projectName).url;
  if (url.empty()) {
    // Without a base URL the address would be a path on this machine; say what is missing instead.
    error = Format("no download URL is set for project \"{0}\": set the profile's url or call SetProjectUpdateUrl", projectName);
    is_done = true;
    co_return;
  }
  std::string address = VersionFileUrl(url, projectName);
  std::shared_ptr<tilehaven::WebRequest> request = tilehaven::WebRequest::Get(address);
  request->SetMaxBodySize(AnswerLimits::Current().versionFileBytes);
  request->Send();
  co_await request;

  is_done = true;
  if (request->error().empty()) {
    version = std::string(tilehaven::TrimWhiteSpace(request->text()));
    co_return;
  }
  error = request->error();
  if (request->responseCode() == 404) {
    tilehaven::ConsoleLog::Error(Format("网络路径:{0} 不存在! 请检查地址填写是否正确!", address));
  }
}

}  // namespace OrvoABManager
