// LoadAssetsRequest: a list of assets of a project's bundle, loaded over frames.
//
// Three loads share it: an asset with its sub-assets, every asset, every asset of one type. As
// LoadAssetRequest, it opens the bundle through LoadAssetBundleAsync first; a list, even an
// empty one, is a success. It runs on CoroutineStarter and ends with it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle/asset.h"
#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class LoadAssetsRequest : public CustomAsyncOperation<LoadAssetsRequest> {
 public:
  enum class Load {
    WithSubAssets,  // the named asset and its sub-assets of the type; waits for the pending load
    All,            // every asset; waits for the pending load
    AllOfType,      // every asset of the type; takes the pending load's result in the same step
  };

  // The loaded assets, or none.
  const std::optional<tilehaven::AssetList>& assets() const { return assets_; }
  template <tilehaven::AssetClass T>
  std::optional<std::vector<std::shared_ptr<T>>> assetsAs() const {
    return tilehaven::AssetListAs<T>(assets_);
  }

  // `assetName` is used by WithSubAssets only; `type` by WithSubAssets and AllOfType.
  static std::shared_ptr<LoadAssetsRequest> Start(Load load, const std::string& projectName, const std::string& bundleName,
                                                  const std::string& assetName, tilehaven::AssetType type);

 private:
  static tilehaven::FrameTask<> Run(std::shared_ptr<LoadAssetsRequest> self, Load load, std::string projectName, std::string bundleName,
                                    std::string assetName, tilehaven::AssetType type);

  std::optional<tilehaven::AssetList> assets_;
};

}  // namespace OrvoABManager
