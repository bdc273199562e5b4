// Loading lists of assets over frames.
#include "resources/requests/LoadAssetsRequest.h"

#include "platform/bundle/asset_bundle.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/requests/LoadAssetBundleRequest.h"

namespace OrvoABManager {

using tilehaven::AssetLoadRequest;
using tilehaven::FrameTask;

namespace {

// Start creates the request and hands its Run task to CoroutineStarter; Run checks the names,
// waits for the bundle, begins one of three loads on it and moves the resulting list into the
// request. Run owns a shared pointer to the request, so the object outlives a caller that drops
// it. Each way out of Run goes through Completed, with the failure text built here, with the
// bundle's failure, or after SetError when no list came.
std::string EmptyNameError(LoadAssetsRequest::Load load, const std::string& projectName, const std::string& bundleName,
                           const std::string& assetName) {
  std::string text = "项目名 bundle名 或 资源名为空! projectName:" + projectName + " bundleName:" + bundleName + " ";
  if (load == LoadAssetsRequest::Load::WithSubAssets) text += "assetName:" + assetName + " ";
  return text;
}

// An empty asset name counts as missing for WithSubAssets alone, so All and AllOfType pass with
// "".
bool NamesMissing(LoadAssetsRequest::Load load, const std::string& projectName, const std::string& bundleName,
                  const std::string& assetName) {
  return projectName.empty() || bundleName.empty() || (load == LoadAssetsRequest::Load::WithSubAssets && assetName.empty());
}

}  // namespace

std::shared_ptr<LoadAssetsRequest> LoadAssetsRequest::Start(Load load, const std::string& projectName, const std::string& bundleName,
                                                            const std::string& assetName, tilehaven::AssetType type) {
  auto request = std::make_shared<LoadAssetsRequest>();
  CoroutineStarter::StartRequest(request, Run(request, load, projectName, bundleName, assetName, type));
  return request;
}

// Strings are taken by value because the task goes on after Start has returned, when references to
// the caller's strings could dangle.
FrameTask<> LoadAssetsRequest::Run(std::shared_ptr<LoadAssetsRequest> self, Load load, std::string projectName, std::string bundleName,
                                   std::string assetName, tilehaven::AssetType type) {
  if (NamesMissing(load, projectName, bundleName, assetName)) {
    co_await tilehaven::EndOfFrame{};
    self->Completed(EmptyNameError(load, projectName, bundleName, assetName));
    co_return;
  }
  // Project "demo" and bundle "ui" give "demo_ui", the name used for loading and in the error
  // texts below.
  std::string bundleText = projectName + "_" + bundleName;
  std::shared_ptr<LoadAssetBundleRequest> bundle = AssetBundleManager::LoadAssetBundleAsync(projectName, bundleText);
  co_await bundle;
  // This test has to precede the dereference of assetBundle() below.
  if (std::string failure = BundleFailure(bundle.get()); !failure.empty()) {
    self->Completed("加载AssetBundle:" + projectName + "/" + bundleText + " 失败:" + failure);
    co_return;
  }
  tilehaven::AssetBundle& open = *bundle->assetBundle();
  std::shared_ptr<AssetLoadRequest> pending;
  switch (load) {
    case Load::WithSubAssets: pending = open.LoadAssetWithSubAssetsAsync(assetName, type); break;
    case Load::All: pending = open.LoadAllAssetsAsync(); break;
    case Load::AllOfType: pending = open.LoadAllAssetsAsync(type); break;
  }
  // The typed load-all takes its list at once, which finishes the pending load in this step.
  if (load != Load::AllOfType) co_await pending;
  self->assets_ = pending->allAssets();
  // Tests whether a list is present, not its length.
  if (!self->assets_) self->SetError("资源" + projectName + "/" + bundleText + "加载失败!");
  self->Completed();
}

}  // namespace OrvoABManager
