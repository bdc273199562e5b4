// The first steps of a request made by project name, for its FrameTask to co_await in turn:
//
//   co_await RequireProjectName(*this, projectName);
//   co_await AwaitInitialization();  // InitializeRequest.h
//
// An empty name fails the request with "项目名不能为空!" at the end of the frame the request was
// made in, so that its caller finds it running on return and failed from the next frame on.
#pragma once

#include <string>

#include "platform/frame_task.h"

namespace OrvoABManager {

// Waits for the end of the frame and throws when `projectName` is empty; returns at once otherwise.
tilehaven::FrameTask<> RefuseEmptyProjectName(std::string projectName);

template <class Request>
tilehaven::FrameTask<> RequireProjectName(Request& request, std::string projectName) {
  // A part: the parent would see the refusal one frame late.
  return request.Part(RefuseEmptyProjectName(std::move(projectName)));
}

}  // namespace OrvoABManager
