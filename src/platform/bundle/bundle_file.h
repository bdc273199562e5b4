// An open bundle file: its index, and its assets read on demand.
//
// Opening reads the zip directory and the index entry only and checks that every asset of the
// index has its entry. Asset bytes are read from the file when asked for; the file stays open
// until the BundleFile dies.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/asset_kind.h"
#include "platform/bundle/bundle_index.h"
#include "platform/bundle/bundle_manifest.h"
#include "platform/util/result.h"
#include "platform/zip/zip_reader.h"

namespace tilehaven {

class BundleFile {
 public:
  // Fails with a message naming the path: missing file, not a zip archive, no index, a broken
  // index, or an index naming an entry the archive lacks.
  static Result<std::unique_ptr<BundleFile>> Open(const std::filesystem::path& path);

  const std::filesystem::path& path() const { return zip_.path(); }
  // The bundle name the index records (its file name when the packer wrote it).
  const std::string& name() const { return index_.bundleName; }
  // Every asset, in index order.
  const std::vector<BundleAssetEntry>& assets() const { return index_.assets; }

  // The asset with this name and kind; without a kind, the first asset of that name in index
  // order. Names compare exactly. nullptr when there is none.
  const BundleAssetEntry* Find(std::string_view name, std::optional<AssetKind> kind = std::nullopt) const;
  bool Contains(std::string_view name, std::optional<AssetKind> kind = std::nullopt) const { return Find(name, kind) != nullptr; }

  // The bytes of an asset. Fails when there is no such asset or its entry is damaged.
  Result<std::string> ReadAsset(std::string_view name, std::optional<AssetKind> kind = std::nullopt) const;
  Result<std::string> Read(const BundleAssetEntry& asset) const;

  // The asset "AssetBundleManifest" of the manifest kind, parsed.
  Result<BundleManifest> ReadManifest() const;

 private:
  BundleFile(ZipReader zip, BundleIndex index, std::vector<std::size_t> entryIndexes);

  ZipReader zip_;
  BundleIndex index_;
  std::vector<std::size_t> entryIndexes_;                        // zip entry of index_.assets[i]
  std::multimap<std::string, std::size_t, std::less<>> byName_;  // asset name -> position, index order
};

}  // namespace tilehaven
