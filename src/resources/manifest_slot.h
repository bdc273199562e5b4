// Releasing the shared manifest bundle slot (AssetBundleManager::DependenceBundle) when the
// manifest bundle file under it was replaced: an open bundle keeps reading the old file.
#pragma once

#include <string>

namespace OrvoABManager {

// Unloads the open manifest bundle (with its loaded assets) and empties the slot.
void ReleaseManifestSlot();
// As ReleaseManifestSlot, when the open manifest bundle is the project's.
void ReleaseManifestSlotOf(const std::string& projectName);

}  // namespace OrvoABManager
