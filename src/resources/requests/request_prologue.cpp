// The opening steps of the requests: the project name check and the wait for initialisation.
#include "resources/requests/request_prologue.h"

#include <stdexcept>

#include "resources/AssetBundleManager.h"
#include "resources/name_checks.h"
#include "resources/requests/InitializeRequest.h"

namespace OrvoABManager {

namespace {

tilehaven::FrameTask<> Open(std::shared_ptr<AsyncOperationBase> request, std::string projectName) {
  // A task that ends in its first step for a given name, so it costs nothing then.
  if (request != nullptr) {
    co_await RequireProjectName(request, projectName);
    RequireSafeProjectName(projectName);
  }
  if (AssetBundleManager::isInited()) co_return;
  std::shared_ptr<InitializeRequest> initialize = AssetBundleManager::InitializeAsync();
  co_await initialize;
  if (!AssetBundleManager::isInited()) throw std::runtime_error(InitializationFailure(initialize));
}

}  // namespace

tilehaven::FrameTask<> AwaitInitialization() { return Open(nullptr, {}); }

tilehaven::FrameTask<> RequireProjectName(std::shared_ptr<AsyncOperationBase> request, std::string projectName) {
  if (!projectName.empty()) co_return;
  co_await tilehaven::EndOfFrame{};
  request->Completed("项目名不能为空!");
  throw RequestEnded{};
}

tilehaven::FrameTask<> OpenForProject(std::shared_ptr<AsyncOperationBase> request, std::string projectName) {
  return Open(std::move(request), std::move(projectName));
}

}  // namespace OrvoABManager
