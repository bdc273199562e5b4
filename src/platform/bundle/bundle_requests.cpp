// Pending bundle operations.
#include "platform/bundle/bundle_requests.h"

#include <utility>

#include "platform/engine.h"

namespace tilehaven {

// Notes the frame in which an operation starts and derives its done state from that. isDone()
// compares frame counts, while assetBundle(), asset() and allAssets() call FinishNow() first;
// error() does not.
PendingBundleOperation::PendingBundleOperation() {
  if (Engine::exists()) {
    startFrame_ = Engine::Current().time().frameCount;
  } else {
    finished_ = true;
  }
}

bool PendingBundleOperation::isDone() const {
  // Started in frame 10, it is done from frame 11. The flag then stays set, whatever a later
  // engine's counter says.
  if (!finished_ && (!Engine::exists() || Engine::Current().time().frameCount > startFrame_)) finished_ = true;
  return finished_;
}

BundleOpenRequest::BundleOpenRequest(std::shared_ptr<AssetBundle> bundle, std::string error)
    : bundle_(std::move(bundle)), error_(std::move(error)) {}

const std::shared_ptr<AssetBundle>& BundleOpenRequest::assetBundle() const {
  FinishNow();
  return bundle_;
}

AssetLoadRequest::AssetLoadRequest(std::optional<AssetList> assets) : assets_(std::move(assets)) {}

std::shared_ptr<Asset> AssetLoadRequest::asset() const {
  FinishNow();
  return assets_ && !assets_->empty() ? assets_->front() : nullptr;
}

const std::optional<AssetList>& AssetLoadRequest::allAssets() const {
  FinishNow();
  return assets_;
}

}  // namespace tilehaven
