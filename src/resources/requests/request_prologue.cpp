// The project name check that opens the requests made by project name.
#include "resources/requests/request_prologue.h"

namespace OrvoABManager {

tilehaven::FrameTask<> RequireProjectName(std::shared_ptr<AsyncOperationBase> request, std::string projectName) {
  if (!projectName.empty()) co_return;
  co_await tilehaven::EndOfFrame{};
  request->Completed("项目名不能为空!");
  throw RequestEnded{};
}

}  // namespace OrvoABManager
