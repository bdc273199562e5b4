// Opening bundle files and reading their assets.
#include "platform/bundle/bundle_file.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "platform/bundle/bundle_format.h"

namespace tilehaven {
namespace {

using OpenResult = Result<std::unique_ptr<BundleFile>>;

// Gives "Hall" (scene) with a kind and just "Hall" without one, quotes included, for use in
// messages.
std::string Kinded(std::string_view name, std::optional<AssetKind> kind) {
  std::string text = "\"" + std::string(name) + "\"";
  if (kind) text += " (" + std::string(AssetKindName(*kind)) + ")";
  return text;
}

}  // namespace

// Goes from archive to index entry to parsed index, then ties each asset to its zip entry. Every
// failure returns before a BundleFile exists, so an open bundle has an archive entry for each
// indexed asset.
OpenResult BundleFile::Open(const std::filesystem::path& path) {
  Result<ZipReader> zip = ZipReader::Open(path);
  if (!zip) return OpenResult::Failure("cannot open bundle: " + zip.error());
  std::optional<std::size_t> indexEntry = zip.value().Find(bundle_format::kIndexEntry);
  if (!indexEntry) {
    return OpenResult::Failure("not a bundle: " + path.string() + " has no " + std::string(bundle_format::kIndexEntry));
  }
  // An entry holding more than its directory declares is damaged: refused, as a digest mismatch would be.
  Result<std::string> indexText = zip.value().Read(*indexEntry, zip.value().entrySize(*indexEntry));
  if (!indexText) return OpenResult::Failure("cannot open bundle: " + indexText.error());
  std::string source = path.string() + " (" + std::string(bundle_format::kIndexEntry) + ")";
  Result<BundleIndex> index = BundleIndex::FromJson(indexText.value(), source);
  if (!index) return OpenResult::Failure("broken bundle index: " + index.error());

  // Runs parallel to the index's assets: position i holds the zip entry of asset i. Read depends
  // on this, so neither list may be reordered or trimmed alone.
  std::vector<std::size_t> entryIndexes;
  entryIndexes.reserve(index.value().assets.size());
  for (const BundleAssetEntry& asset : index.value().assets) {
    std::optional<std::size_t> entry = zip.value().Find(asset.entry);
    if (!entry) {
      return OpenResult::Failure("broken bundle " + path.string() + ": asset " + Kinded(asset.name, asset.kind) + " names the entry \"" +
                                 asset.entry + "\", which the archive lacks");
    }
    entryIndexes.push_back(*entry);
  }
  // Uses plain new because the constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<BundleFile>(new BundleFile(std::move(zip).value(), std::move(index).value(), std::move(entryIndexes)));
}

BundleFile::BundleFile(ZipReader zip, BundleIndex index, std::vector<std::size_t> entryIndexes)
    : zip_(std::move(zip)), index_(std::move(index)), entryIndexes_(std::move(entryIndexes)) {
  // Equal keys keep insertion order, so a kind-less look-up finds the first in index order.
  for (std::size_t i = 0; i < index_.assets.size(); ++i) byName_.emplace(index_.assets[i].name, i);
}

// The result points into index_.assets and is valid only while this BundleFile lives. Read accepts
// such a pointer's target, but not a copy of the record.
const BundleAssetEntry* BundleFile::Find(std::string_view name, std::optional<AssetKind> kind) const {
  auto [first, last] = byName_.equal_range(name);
  for (auto it = first; it != last; ++it) {
    const BundleAssetEntry& asset = index_.assets[it->second];
    // Several kinds may share a name, so the whole range of equal names is searched before giving
    // up.
    if (!kind || asset.kind == *kind) return &asset;
  }
  return nullptr;
}

Result<std::string> BundleFile::ReadAsset(std::string_view name, std::optional<AssetKind> kind) const {
  const BundleAssetEntry* asset = Find(name, kind);
  if (asset == nullptr) {
    return Result<std::string>::Failure("bundle " + path().string() + " has no asset " + Kinded(name, kind));
  }
  return Read(*asset);
}

Result<std::string> BundleFile::Read(const BundleAssetEntry& asset) const {
  // The entry belongs to this bundle when it is one of our index records.
  const BundleAssetEntry* first = index_.assets.data();
  // std::less orders unrelated pointers consistently, which the built-in < does not promise. That
  // matters here because `asset` may lie outside the array.
  std::less<const BundleAssetEntry*> before;
  // Membership is decided by address, not content: a copied record with equal fields throws too.
  // With an empty index the range is empty, so every record is refused.
  if (before(&asset, first) || !before(&asset, first + index_.assets.size())) {
    throw std::invalid_argument("BundleFile::Read: the asset record belongs to another bundle");
  }
  // The record's distance from the start of the array is its position, which selects the matching
  // zip entry.
  std::size_t entry = entryIndexes_[static_cast<std::size_t>(&asset - first)];
  return zip_.Read(entry, zip_.entrySize(entry));
}

Result<BundleManifest> BundleFile::ReadManifest() const {
  Result<std::string> text = ReadAsset(bundle_format::kManifestAssetName, AssetKind::Manifest);
  if (!text) return Result<BundleManifest>::Failure(text.error());
  // Parse errors name both the bundle path and the asset, so they can be told apart from errors in
  // the bundle's own index.
  return BundleManifest::FromJson(text.value(), path().string() + " (" + std::string(bundle_format::kManifestAssetName) + ")");
}

}  // namespace tilehaven
