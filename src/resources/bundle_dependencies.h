// The dependency query behind AssetBundleManager::GetAssetBundleDependences, with the names it refused.
#pragma once

#include <string>
#include <vector>

namespace OrvoABManager {

struct BundleDependences {
  std::vector<std::string> ids;  // bundle ids, in the manifest's order
  // One message per manifest name refused because its bundle id is not one safe file name
  // (each was also logged as an error).
  std::vector<std::string> refused;
};

BundleDependences ResolveBundleDependences(const std::string& projectName, const std::string& bundleId);

}  // namespace OrvoABManager
