// The index of a bundle: its name and the list of its assets with their archive entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/asset_kind.h"
#include "platform/util/result.h"

namespace tilehaven {

struct BundleAssetEntry {
  std::string name;  // the asset name callers load it by
  AssetKind kind = AssetKind::TextAsset;
  std::string entry;  // the archive entry holding its bytes
};

struct BundleIndex {
  std::string bundleName;
  std::vector<BundleAssetEntry> assets;

  // Checks format version, names, kinds and that no (name, kind) or entry repeats; it does not
  // look at the archive. `source` names the bundle in messages.
  static Result<BundleIndex> FromJson(std::string_view text, std::string_view source);
  std::string ToJson() const;
};

}  // namespace tilehaven
