// Loading one asset over frames.
#include "resources/requests/LoadAssetRequest.h"

#include "platform/bundle/asset_bundle.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/requests/LoadAssetBundleRequest.h"

namespace OrvoABManager {

using tilehaven::AssetLoadRequest;
using tilehaven::FrameTask;

// Loads one asset in two stages: first the bundle that holds it, then the asset out of the open
// bundle. A failure in the first stage ends the task with the text from BundleFailure. Run takes
// its strings by value, so the task does not depend on the caller's strings after Start returns.
std::shared_ptr<LoadAssetRequest> LoadAssetRequest::Start(const std::string& projectName, const std::string& bundleName,
                                                          const std::string& assetName, tilehaven::AssetType type) {
  auto request = std::make_shared<LoadAssetRequest>();
  CoroutineStarter::StartRequest(request, Run(request, projectName, bundleName, assetName, type));
  return request;
}

FrameTask<> LoadAssetRequest::Run(std::shared_ptr<LoadAssetRequest> self, std::string projectName, std::string bundleName,
                                  std::string assetName, tilehaven::AssetType type) {
  if (projectName.empty() || bundleName.empty() || assetName.empty()) {
    // The wait keeps this failure from completing inside Start, before the caller has the request
    // in hand.
    co_await tilehaven::EndOfFrame{};
    self->Completed("项目名 bundle名 或 资源名为空! projectName:" + projectName + " bundleName:" + bundleName + " assetName:" + assetName +
                    " ");
    co_return;
  }
  // The project name is the prefix of the bundle name: project "Game" and bundle "ui" ask for
  // "Game_ui".
  std::string bundleText = projectName + "_" + bundleName;
  std::shared_ptr<LoadAssetBundleRequest> bundle = AssetBundleManager::LoadAssetBundleAsync(projectName, bundleText);
  co_await bundle;
  // An empty failure text means the bundle is open, which the assetBundle() call below relies on.
  if (std::string failure = BundleFailure(bundle.get()); !failure.empty()) {
    self->Completed("加载AssetBundle:" + projectName + "/" + bundleText + "出错:" + failure);
    co_return;
  }
  std::shared_ptr<AssetLoadRequest> load = bundle->assetBundle()->LoadAssetAsync(assetName, type);
  co_await load;
  self->asset_ = load->asset();
  if (!self->asset_) self->SetError("资源" + projectName + "/" + bundleText + "/" + assetName + "加载失败!");
  self->Completed();
}

}  // namespace OrvoABManager
