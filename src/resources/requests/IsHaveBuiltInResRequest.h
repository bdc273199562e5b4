// IsHaveBuiltInResRequest: does the app ship a project in its built-in data?
//
// The built-in data can only be read through web requests on the phone, so presence is probed
// by reading the project's description there: its FrameTask waits one frame, GETs
// "{BuildInDataPath(project)}project_build_info.json" and sets isHave when that worked.
#pragma once

#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class IsHaveBuiltInResRequest : public CustomAsyncOperation<IsHaveBuiltInResRequest> {
 public:
  tilehaven::FrameTask<> IsHaveBuiltInRes(std::string projectName);

  bool isHave = false;
};

}  // namespace OrvoABManager
