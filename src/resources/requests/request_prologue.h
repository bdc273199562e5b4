// The first steps of a request made by project name, for its FrameTask to co_await in turn:
//
//   co_await RequireProjectName(self, projectName);
//   co_await AwaitInitialization();  // InitializeRequest.h
//
// An empty name completes the request with "项目名不能为空!" at the end of the frame the request
// was made in (its caller finds it running on return, failed from the next frame on), then throws
// RequestEnded.
#pragma once

#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

tilehaven::FrameTask<> RequireProjectName(std::shared_ptr<AsyncOperationBase> request, std::string projectName);

}  // namespace OrvoABManager
