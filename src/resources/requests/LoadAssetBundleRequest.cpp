// Opening a bundle with its dependencies over frames.
#include "resources/requests/LoadAssetBundleRequest.h"

#include <vector>

#include "platform/bundle/asset_bundle.h"
#include "platform/util/path_safety.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/bundle_dependencies.h"
#include "resources/bundle_naming.h"

namespace OrvoABManager {

using tilehaven::AssetBundle;
using tilehaven::BundleOpenRequest;
using tilehaven::FrameTask;

namespace {

// Opens a bundle and the bundles it needs, with the manager's table of open bundles as the shared
// state. Run first looks in that table, then refuses unsafe names, resolves the dependencies and
// opens the files in turn, registering each before it goes on. The table is read again before each
// open and at the end, because it can change while the task waits. BundleFailure sums up the
// outcome for callers such as LoadAssetRequest.
std::shared_ptr<AssetBundle> Registered(const std::string& projectName, const std::string& bundleId) {
  const auto& projects = AssetBundleManager::AssetBundles();
  auto project = projects.find(projectName);
  if (project == projects.end()) return nullptr;
  auto open = project->second.find(bundleId);
  return open == project->second.end() ? nullptr : open->second;
}

// Meant for when at least one of the two names is unsafe: if the project name passes, the fault
// must lie with the bundle id. When both are unsafe, only the project name is reported.
std::string UnsafeName(const std::string& projectName, const std::string& bundleId) {
  const std::string& name = tilehaven::IsSafePathComponent(projectName) ? bundleId : projectName;
  const char* what = tilehaven::IsSafePathComponent(projectName) ? "bundle id" : "project name";
  return std::string("refusing the ") + what + " \"" + name + "\": it is not one safe file name";
}

}  // namespace

// Null is tested first, and a recorded error wins over the plain missing bundle because it says
// more. A request still running also gives "the bundle is not open", so ask only after waiting for
// it.
std::string BundleFailure(const LoadAssetBundleRequest* request) {
  if (request == nullptr) return "no bundle request was started";
  if (!request->error().empty()) return request->error();
  if (!request->assetBundle()) return "the bundle is not open";
  return "";
}

std::shared_ptr<LoadAssetBundleRequest> LoadAssetBundleRequest::Start(const std::string& projectName, const std::string& bundleName) {
  auto request = std::make_shared<LoadAssetBundleRequest>();
  CoroutineStarter::StartRequest(request, Run(request, projectName, bundleName));
  return request;
}

FrameTask<> LoadAssetBundleRequest::Run(std::shared_ptr<LoadAssetBundleRequest> self, std::string projectName, std::string bundleName) {
  // The table is searched by the lower-case id, so "UI_Main" and "ui_main" mean the same bundle.
  std::string bundleId = ToLowerAscii(bundleName);
  AssetBundleManager::assetBundles[projectName];  // the project's map exists from the first load on
  if (std::shared_ptr<AssetBundle> open = Registered(projectName, bundleId)) {
    self->assetBundle_ = std::move(open);
    self->Completed();
    co_return;
  }
  if (!tilehaven::IsSafePathComponent(projectName) || !tilehaven::IsSafePathComponent(bundleId)) {
    self->Completed(UnsafeName(projectName, bundleId));
    co_return;
  }
  std::string suffix = AssetBundleManager::GetAssetBundleSuffix(projectName);
  BundleDependences dependences = ResolveBundleDependences(projectName, bundleId);
  // One refused dependency stops the load before any file is opened; only the first refusal is
  // reported.
  if (!dependences.refused.empty()) {
    self->Completed(dependences.refused.front());
    co_return;
  }
  // The bundle itself comes first, then its dependencies. With two dependencies the progress runs
  // 1/3, 2/3, 1.
  std::vector<std::string> names{bundleId};
  names.insert(names.end(), dependences.ids.begin(), dependences.ids.end());

  for (std::size_t i = 0; i < names.size(); ++i) {
    // Looked up anew in each round, since another load may have registered this bundle during a
    // wait. A skipped entry reports no progress of its own.
    if (Registered(projectName, names[i])) continue;
    std::string path = AssetBundleManager::GetAssetBundlePath(projectName, names[i], suffix);
    std::shared_ptr<BundleOpenRequest> opening = AssetBundleManager::LoadAssetBundleAsync(path);
    if (opening) {
      co_await opening;
    } else {
      co_await nullptr;
    }
    if (!opening || !opening->assetBundle()) {
      self->Completed("AssetBundle:" + path + "加载失败!");
      co_return;
    }
    AssetBundleManager::RegisterAssetBundle(projectName, names[i], opening->assetBundle());
    self->SetProgress(static_cast<float>(i + 1) / static_cast<float>(names.size()));
  }
  // Taken from the table rather than kept from the first round, so the request hands out the
  // bundle that is registered now.
  self->assetBundle_ = Registered(projectName, bundleId);
  if (!self->assetBundle_) {
    // Someone unloaded it while its dependencies were opening.
    self->Completed("AssetBundle " + bundleId + " of " + projectName + " was unloaded while it was loading");
    co_return;
  }
  self->Completed();
}

}  // namespace OrvoABManager
