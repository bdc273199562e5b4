// The task of the requests that carry out a check result (ExtractRes, UpdateOrDownloadRes) when
// they are given a project name instead: check the project, then carry out its result.
#pragma once

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/frame_task.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/request_prologue.h"

namespace OrvoABManager {

class CheckUpdateResult;

// A failed check fails the request with the check's error; `apply` runs as a part of the request.
// With `initializeFirst` the request waits for the initialisation itself before it starts the check.
template <class Request>
tilehaven::FrameTask<> CheckThenApply(std::shared_ptr<Request> request, std::string projectName,
                                      tilehaven::FrameTask<> (Request::*apply)(std::shared_ptr<CheckUpdateResult>),
                                      bool initializeFirst = false) {
  try {
    if (initializeFirst) co_await AwaitInitialization();
    std::shared_ptr<CheckResUpdateRequest> check = AssetBundleManager::CheckResUpdate(projectName);
    co_await check;
    if (!check->error().empty()) throw std::runtime_error(check->error());
    co_await request->Part(((*request).*apply)(check->result));
  } catch (...) {
    request->FailWith(std::current_exception());
  }
}

}  // namespace OrvoABManager
