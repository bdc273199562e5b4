// The probe for a project in the built-in data.
#include "resources/requests/IsHaveBuiltInResRequest.h"

#include "platform/web/web_request.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"

namespace OrvoABManager {

tilehaven::FrameTask<> IsHaveBuiltInResRequest::IsHaveBuiltInRes(std::string projectName) {
  std::shared_ptr<IsHaveBuiltInResRequest> self = shared_from_this();  // the task keeps its request alive
  co_await tilehaven::NextFrame{};
  std::string path = OrvoABTools::BuildInDataPath(projectName) + OrvoABConst::project_build_info;
  std::shared_ptr<tilehaven::WebRequest> request = tilehaven::WebRequest::Get(path);
  request->Send();
  co_await request;
  isHave = request->error().empty();
  Completed();
}

}  // namespace OrvoABManager
