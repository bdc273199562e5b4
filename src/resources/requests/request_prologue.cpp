// The project name check that opens the requests made by project name.
#include "resources/requests/request_prologue.h"

#include <stdexcept>

namespace OrvoABManager {

tilehaven::FrameTask<> RefuseEmptyProjectName(std::string projectName) {
  if (!projectName.empty()) co_return;
  co_await tilehaven::EndOfFrame{};
  throw std::runtime_error("项目名不能为空!");
}

}  // namespace OrvoABManager
