// Releasing the shared manifest bundle slot.
#include "resources/manifest_slot.h"

#include "platform/bundle/asset_bundle.h"
#include "resources/AssetBundleManager.h"

namespace OrvoABManager {

// Unloads the shared manifest bundle, then clears it through a reference, so that
// AssetBundleManager's own slot ends up null. An empty slot is accepted, and the per-project
// variant leaves another project's bundle open.
void ReleaseManifestSlot() {
  std::shared_ptr<tilehaven::AssetBundle>& slot = AssetBundleManager::DependenceBundle();
  if (slot) slot->Unload(true);
  slot = nullptr;
}

void ReleaseManifestSlotOf(const std::string& projectName) {
  if (AssetBundleManager::dependenceProjectName == projectName) ReleaseManifestSlot();
}

}  // namespace OrvoABManager
