// How a request's FrameTask opens: it waits for the manager's initialisation, and a request made
// for a project refuses an empty project name first.
//
//   co_await OpenForProject(self, projectName);  // the name checks, then AwaitInitialization
//   co_await AwaitInitialization();              // a request given check results
//   co_await RequireProjectName(self, projectName);  // a query that must not start the initialisation
//
// An empty name completes the request with "项目名不能为空!" at the end of the frame the request
// was made in (its caller finds it running on return, failed from the next frame on), then throws
// RequestEnded. OpenForProject then throws RequireSafeProjectName's error for a name that is no
// safe folder name, in the first step. A failed initialisation throws InitializationFailure's
// text to the awaiting task.
#pragma once

#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

// Waits until the resource manager is initialised, starting the initialisation when needed (at
// once when it already is).
tilehaven::FrameTask<> AwaitInitialization();

tilehaven::FrameTask<> RequireProjectName(std::shared_ptr<AsyncOperationBase> request, std::string projectName);

// Both in one task: a task for each would cost the request a frame.
tilehaven::FrameTask<> OpenForProject(std::shared_ptr<AsyncOperationBase> request, std::string projectName);

}  // namespace OrvoABManager
