// LoadAssetRequest: one asset of a project's bundle, loaded over frames.
//
// Opens the bundle through LoadAssetBundleAsync (shared by key with other requests for it),
// then loads the asset with a pending load and completes: with the asset, or with an error
// text. An empty name completes it with an error at the end of the frame. It runs on
// CoroutineStarter and ends with it.
#pragma once

#include <memory>
#include <string>

#include "platform/bundle/asset.h"
#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class LoadAssetRequest : public CustomAsyncOperation<LoadAssetRequest> {
 public:
  // The loaded asset, or none.
  const std::shared_ptr<tilehaven::Asset>& asset() const { return asset_; }
  template <tilehaven::AssetClass T>
  std::shared_ptr<T> assetAs() const {
    return std::dynamic_pointer_cast<T>(asset_);
  }

  static std::shared_ptr<LoadAssetRequest> Start(const std::string& projectName, const std::string& bundleName,
                                                 const std::string& assetName, tilehaven::AssetType type);

 private:
  static tilehaven::FrameTask<> Run(std::shared_ptr<LoadAssetRequest> self, std::string projectName, std::string bundleName,
                                    std::string assetName, tilehaven::AssetType type);

  std::shared_ptr<tilehaven::Asset> asset_;
};

}  // namespace OrvoABManager
