// AssetBundleManager's entries of the update pipeline: applying verdicts, extraction, readiness
// and the on-demand bundle download.
#include <stdexcept>

#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/DownloadOneAssetBundleRequest.h"
#include "resources/requests/ExtractResRequest.h"
#include "resources/requests/ReadyResRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::WaitObject;

namespace {

// The reference points into the caller's shared result and is valid only while that is held.
// Callers check first because they read the project name for the key from it.
const CheckUpdateResult& Require(const std::shared_ptr<CheckUpdateResult>& result, const char* entry) {
  if (result == nullptr) throw std::invalid_argument(std::string(entry) + ": the check result is null");
  return *result;
}

// One key serves both overloads of UpdateOrDownloadRes, so a project has at most one such request
// held at a time. A call with a check result made while another is running returns the running
// request, and its own result is not applied. ExtractKey works the same way for ExtractRes.
std::string UpdateKey(const std::string& projectName) { return Format("UpdateOrDownloadResRequest:{0}", projectName); }
std::string ExtractKey(const std::string& projectName) { return Format("ExtractRes:{0}", projectName); }

// The running request under `key`, or a new one with its member task started.
template <class Request, class... Params, class... Args>
std::shared_ptr<Request> OnceAtATime(const std::string& key, tilehaven::FrameTask<> (Request::*task)(Params...), const Args&... args) {
  // StartNew runs only when the key is free, and within this call, so capturing the arguments by
  // reference is enough. When the key is taken, `task` and `args` go unused.
  return AssetBundleManager::ExecuteOnlyOnceAtATime<Request>(
      key, [&]() -> std::shared_ptr<WaitObject> { return CoroutineStarter::StartNew(task, args...); });
}

}  // namespace

std::shared_ptr<UpdateOrDownloadResRequest> AssetBundleManager::UpdateOrDownloadRes(const std::string& projectName) {
  // This overload passes a name and starts CheckAndApply, while the one below passes a finished
  // check result and starts Apply.
  return OnceAtATime(UpdateKey(projectName), &UpdateOrDownloadResRequest::CheckAndApply, projectName);
}

std::shared_ptr<UpdateOrDownloadResRequest> AssetBundleManager::UpdateOrDownloadRes(const std::shared_ptr<CheckUpdateResult>& result) {
  const CheckUpdateResult& given = Require(result, "UpdateOrDownloadRes");
  return OnceAtATime(UpdateKey(given.projectName), &UpdateOrDownloadResRequest::Apply, result);
}

std::shared_ptr<ExtractResRequest> AssetBundleManager::ExtractRes(const std::string& projectName) {
  return OnceAtATime(ExtractKey(projectName), &ExtractResRequest::CheckAndExtract, projectName);
}

std::shared_ptr<ExtractResRequest> AssetBundleManager::ExtractRes(const std::shared_ptr<CheckUpdateResult>& result) {
  const CheckUpdateResult& given = Require(result, "ExtractRes");
  // Extraction and update use different keys, so nothing here stops both from running for the same
  // project at once.
  return OnceAtATime(ExtractKey(given.projectName), &ExtractResRequest::Extract, result);
}

// Neither ReadyRes overload takes a key here; both hand the call straight to
// ReadyResRequest::Start.
std::shared_ptr<ReadyResRequest> AssetBundleManager::ReadyRes(const std::string& projectName) {
  return ReadyResRequest::Start(projectName);
}

std::shared_ptr<ReadyResRequest> AssetBundleManager::ReadyRes(const std::vector<std::shared_ptr<CheckUpdateResult>>& results) {
  return ReadyResRequest::Start(results);
}

std::shared_ptr<DownloadOneAssetBundleRequest> AssetBundleManager::DownloadOneAssetBundle(const std::string& projectName,
                                                                                          const std::string& bundleName) {
  // The bundle name is part of the key, so different bundles of one project can download side by
  // side, while repeated calls for the same bundle share one request.
  return OnceAtATime(Format("DownloadOneAssetBundle:{0}{1}", projectName, bundleName), &DownloadOneAssetBundleRequest::Run, projectName,
                     bundleName);
}

}  // namespace OrvoABManager
