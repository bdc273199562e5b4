// LoadAssetBundleRequest: opens a bundle of a project and every bundle it depends on, over frames.
//
// Completes inside its first step when the bundle is open already; otherwise it opens the bundle
// and then each dependency not yet open, one pending open per round, and completes once all are
// registered, or with "AssetBundle:{path}加载失败!" at the first file that is missing or cannot
// be opened (those opened before stay registered). It runs on CoroutineStarter and ends with it.
#pragma once

#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace tilehaven {
class AssetBundle;
}

namespace OrvoABManager {

class LoadAssetBundleRequest : public CustomAsyncOperation<LoadAssetBundleRequest> {
 public:
  // The open bundle when the request succeeded, none otherwise.
  const std::shared_ptr<tilehaven::AssetBundle>& assetBundle() const { return assetBundle_; }

  // Starts the FrameTask; the first step runs inside the call. Names as passed to the façade.
  static std::shared_ptr<LoadAssetBundleRequest> Start(const std::string& projectName, const std::string& bundleName);

 private:
  static tilehaven::FrameTask<> Run(std::shared_ptr<LoadAssetBundleRequest> self, std::string projectName, std::string bundleName);

  std::shared_ptr<tilehaven::AssetBundle> assetBundle_;
};

// The request's error, or what went wrong when it ended without a bundle; "" on success.
std::string BundleFailure(const LoadAssetBundleRequest* request);

}  // namespace OrvoABManager
