// Opening every bundle of a project over frames.
#include "resources/requests/LoadAllAssetBundlesRequest.h"

#include <filesystem>

#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/bundle_naming.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/requests/LoadAssetBundleRequest.h"

namespace OrvoABManager {

using tilehaven::FrameTask;

// Walks the bundle list of a project's local description and opens the bundles strictly one at a
// time through AssetBundleManager. Start hands the task to CoroutineStarter, and Run holds a
// shared pointer to the request, which keeps it alive as long as the task. A description that is
// missing or does not parse ends the request with an error before the first bundle is tried.
std::shared_ptr<LoadAllAssetBundlesRequest> LoadAllAssetBundlesRequest::Start(const std::string& projectName) {
  auto request = std::make_shared<LoadAllAssetBundlesRequest>();
  CoroutineStarter::StartRequest(request, Run(request, projectName));
  return request;
}

FrameTask<> LoadAllAssetBundlesRequest::Run(std::shared_ptr<LoadAllAssetBundlesRequest> self, std::string projectName) {
  std::string path = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    self->Completed("LoadAllAssetBundles 失败!" + path + "文件不存在");
    co_return;
  }
  tilehaven::Result<ProjectBuildInfo> info = ProjectBuildInfo::FromFile(path);
  if (!info) {
    self->Completed("LoadAllAssetBundles 失败!" + info.error());
    co_return;
  }
  std::string manifestBundle = OrvoABTools::GetCurrentPlatformName();
  const std::vector<BundleInfo>& bundles = info.value().bundleInfos;
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    // Bundles are compared and loaded by the name without its last extension: "ui_main.ab" is
    // asked for as "ui_main".
    std::string name = WithoutLastExtension(bundles[i].bundleName);
    if (name == manifestBundle) continue;
    // Each bundle's own outcome is its request's business; this one only walks the list.
    std::shared_ptr<LoadAssetBundleRequest> bundle = AssetBundleManager::LoadAssetBundleAsync(projectName, name);
    if (bundle) {
      co_await bundle;
    } else {
      co_await nullptr;
    }
    // Uses i, not i + 1: four bundles report 0, 0.25, 0.5 and 0.75, so the loop itself never
    // reaches 1. The manifest bundle reports nothing but still counts in the size.
    self->SetProgress(static_cast<float>(i) / static_cast<float>(bundles.size()));
  }
  self->Completed();
}

}  // namespace OrvoABManager
