// Readiness of a project shipped in the app.
#include "startup/ReadyBuildInResRequest.h"

#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/requests/ExtractResRequest.h"
#include "resources/requests/InitializeRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "resources/requests/request_start.h"

using OrvoABManager::AssetBundleManager;

// Makes a shipped project usable on the device step by step: initialise, probe the built-in data,
// look for a local copy, extract. Start hands the task to the runner and returns the request for
// the caller to wait on. Each path that returns calls Completed exactly once, with an error text
// or with none.
std::shared_ptr<ReadyBuildInResRequest> ReadyBuildInResRequest::Start(const std::string& projectName) {
  auto request = std::make_shared<ReadyBuildInResRequest>();
  OrvoABManager::CoroutineStarter::StartRequest(request, request->ReadyBuildInRes(projectName));
  return request;
}

tilehaven::FrameTask<> ReadyBuildInResRequest::ReadyBuildInRes(std::string projectName) {
  std::shared_ptr<ReadyBuildInResRequest> self = shared_from_this();  // the task keeps its request alive
  if (!AssetBundleManager::isInited()) {
    std::shared_ptr<OrvoABManager::InitializeRequest> initialization = AssetBundleManager::InitializeAsync();
    if (initialization) co_await initialization;
    // Checked again because the wait also ends when initialisation failed.
    if (!AssetBundleManager::isInited()) {
      Completed(OrvoABManager::InitializationFailure(initialization));
      co_return;
    }
  }
  std::shared_ptr<OrvoABManager::IsHaveBuiltInResRequest> probe = AssetBundleManager::IsHaveBuiltInRes(projectName);
  co_await probe;
  // Tested before the local copy, so a project the app does not ship fails even if it is already
  // on the device.
  if (!probe->isHave) {
    Completed("请内置启动界面的资源!");
    co_return;
  }
  if (AssetBundleManager::IsHaveResOnLocal(projectName)) {
    Completed();
    co_return;
  }
  std::string why;
  std::shared_ptr<OrvoABManager::ExtractResRequest> extraction =
      OrvoABManager::StartOrExplain([&] { return AssetBundleManager::ExtractRes(projectName); }, why);
  // A null request means extraction could not be started; `why` then goes out as the error.
  if (extraction == nullptr) {
    Completed(why);
    co_return;
  }
  co_await extraction;
  // An extraction that failed leaves the project unusable; saying so beats a silent success.
  if (extraction->error().empty()) {
    Completed();
  } else {
    Completed(extraction->error());
  }
}
