// The manifest asset "AssetBundleManifest" of a project's manifest bundle, as loaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/asset.h"
#include "platform/bundle/bundle_manifest.h"

namespace tilehaven {

class AssetBundleManifest : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Manifest;
  AssetBundleManifest(std::string name, BundleManifest manifest, std::shared_ptr<const AssetLifetime> lifetime)
      : Asset(std::move(name), kType, std::move(lifetime)), manifest_(std::move(manifest)) {}

  // Bundle file names, as BundleManifest answers them (docs/formats.md, "Bundle manifest").
  std::vector<std::string> GetAllAssetBundles() const { return manifest().GetAllAssetBundles(); }
  std::vector<std::string> GetDirectDependencies(std::string_view bundle) const { return manifest().GetDirectDependencies(bundle); }
  std::vector<std::string> GetAllDependencies(std::string_view bundle) const { return manifest().GetAllDependencies(bundle); }

  const BundleManifest& manifest() const {
    RequireValid();
    return manifest_;
  }

 private:
  BundleManifest manifest_;
};

}  // namespace tilehaven
