// Builds a bundle file from named assets.
//
// The output depends only on the assets added, not on the order of the calls: entries are
// sorted by entry name behind the index, and the zip writer fixes timestamps and attributes.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/bundle/asset_kind.h"
#include "platform/bundle/bundle_manifest.h"
#include "platform/zip/zip_writer.h"

namespace tilehaven {

class BundleWriter {
 public:
  explicit BundleWriter(std::string bundleName);

  // Stored is the default: assets are read on the frame and inflating costs more than reading
  // (bench/bundle_bench.cpp). Project archives are deflated for download anyway.
  void SetMethod(ZipMethod method) { method_ = method; }

  // Adds an asset stored as the entry "{kind}/{name}{extension}". Throws std::invalid_argument
  // for a name that is not a safe path component, an extension that does not start with '.' or
  // holds a '/', or a (name, kind) already added.
  void Add(AssetKind kind, const std::string& name, std::string bytes, const std::string& extension = "");
  // Adds the manifest as the asset "AssetBundleManifest" of the manifest kind.
  void AddManifest(const BundleManifest& manifest);

  std::size_t assetCount() const { return assets_.size(); }

  // Writes the bundle file, replacing one there. Throws ZipError when it cannot be written.
  void Write(const std::filesystem::path& target) const;

 private:
  struct Pending {
    std::string name;
    AssetKind kind;
    std::string bytes;
  };

  std::string bundleName_;
  ZipMethod method_ = ZipMethod::Store;
  std::map<std::string, Pending> assets_;  // by entry name, which fixes the order
  std::set<std::pair<std::string, AssetKind>> keys_;
};

}  // namespace tilehaven
