// Pending bundle operations: opening a bundle file, loading assets out of an open bundle.
//
// When they complete: in the first frame after the one that started them (a FrameTask waiting
// on one resumes there), or at once when their result is asked for first, as an engine finishes
// such a load on the spot when its result is needed. Without an engine they are done at once.
// The work is done when the operation starts, so the result shows the bundle as it was then.
// Nothing stops them, and they need no owner: holders keep them alive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/bundle/asset.h"
#include "platform/wait_object.h"

namespace tilehaven {

class AssetBundle;

class PendingBundleOperation : public WaitObject {
 public:
  bool isDone() const;
  float progress() const { return isDone() ? 1.0f : 0.0f; }
  bool keepWaiting() const override { return !isDone(); }

 protected:
  PendingBundleOperation();
  void FinishNow() const { finished_ = true; }

 private:
  std::uint64_t startFrame_ = 0;
  mutable bool finished_ = false;
};

class BundleOpenRequest : public PendingBundleOperation {
 public:
  BundleOpenRequest(std::shared_ptr<AssetBundle> bundle, std::string error);

  // The open bundle, or none when it could not be opened (then error() says why).
  const std::shared_ptr<AssetBundle>& assetBundle() const;
  const std::string& error() const { return error_; }

 private:
  std::shared_ptr<AssetBundle> bundle_;
  std::string error_;
};

class AssetLoadRequest : public PendingBundleOperation {
 public:
  explicit AssetLoadRequest(std::optional<AssetList> assets);

  // The first asset loaded, or none.
  std::shared_ptr<Asset> asset() const;
  template <AssetClass T>
  std::shared_ptr<T> assetAs() const {
    return std::dynamic_pointer_cast<T>(asset());
  }
  // Every asset loaded; none when the load failed (the bundle was unloaded, an entry was damaged).
  const std::optional<AssetList>& allAssets() const;

 private:
  std::optional<AssetList> assets_;
};

}  // namespace tilehaven
