// The bundle manifest: for every bundle file of a project, the bundle files it depends on.
//
// Names are bundle file names (bundle id plus the project's suffix). The manifest stores direct
// dependencies in the order the project lists them; GetAllDependencies derives the rest.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/result.h"

namespace tilehaven {

class BundleManifest {
 public:
  // Every name must be a safe path component; a bundle may be listed once. `source` names the
  // manifest in messages.
  static Result<BundleManifest> FromJson(std::string_view text, std::string_view source);
  std::string ToJson() const;

  // Adds or replaces a bundle's direct dependencies. Throws std::invalid_argument for a name
  // that is not a safe path component (misuse: the packer checks its input first).
  void SetDependencies(const std::string& bundle, std::vector<std::string> directDependencies);

  // Every bundle listed, in byte order of the names.
  std::vector<std::string> GetAllAssetBundles() const;
  // Direct dependencies as listed; empty for a bundle the manifest does not list.
  const std::vector<std::string>& GetDirectDependencies(std::string_view bundle) const;
  // All dependencies, direct and indirect, breadth first: the direct ones in listed order, then
  // theirs, level by level. Each name appears once, the bundle itself never; cycles end where
  // they close. A dependency the manifest does not list is included but has no dependencies.
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

  bool operator==(const BundleManifest&) const = default;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> dependencies_;
};

}  // namespace tilehaven
