// Bundle writing: index entry first, then the assets in entry-name order.
#include "platform/bundle/bundle_writer.h"

#include <stdexcept>
#include <vector>

#include "platform/bundle/bundle_format.h"
#include "platform/bundle/bundle_index.h"
#include "platform/util/path_safety.h"

namespace tilehaven {

// Collects assets in memory and writes them out as one archive. Add validates each asset and files
// it under its entry name; Write builds the index from that same collection, so the index and the
// archive entries always agree. Writing does not consume the assets, and nothing reaches the
// target before Write.
BundleWriter::BundleWriter(std::string bundleName) : bundleName_(std::move(bundleName)) {}

void BundleWriter::Add(AssetKind kind, const std::string& name, std::string bytes, const std::string& extension) {
  if (!IsSafePathComponent(name)) throw std::invalid_argument("asset name is not a safe file name: \"" + name + "\"");
  if (!extension.empty() && (extension[0] != '.' || !IsSafePathComponent(extension))) {
    throw std::invalid_argument("asset extension must start with '.' and hold no '/': \"" + extension + "\"");
  }
  if (!keys_.emplace(name, kind).second) {
    throw std::invalid_argument("asset added twice: \"" + name + "\" (" + std::string(AssetKindName(kind)) + ")");
  }
  std::string entry = std::string(AssetKindName(kind)) + "/" + name + extension;
  if (!assets_.emplace(entry, Pending{name, kind, std::move(bytes)}).second) {
    // Reached when different names form one entry: "a.b" without extension and "a" with ".b" both
    // give "text/a.b". Removing the key lets a rejected asset be added again under another
    // extension.
    keys_.erase({name, kind});
    throw std::invalid_argument("two assets would share the entry \"" + entry + "\"");
  }
}

// Goes through Add, so a second manifest is refused as a duplicate.
void BundleWriter::AddManifest(const BundleManifest& manifest) {
  Add(AssetKind::Manifest, std::string(bundle_format::kManifestAssetName), manifest.ToJson(), ".json");
}

void BundleWriter::Write(const std::filesystem::path& target) const {
  BundleIndex index;
  index.bundleName = bundleName_;
  index.assets.reserve(assets_.size());
  for (const auto& [entry, pending] : assets_) index.assets.push_back({pending.name, pending.kind, entry});
  std::string indexText = index.ToJson();

  std::vector<ZipWriteEntry> entries;
  // One more than the assets, for the index entry, which is pushed first.
  entries.reserve(assets_.size() + 1);
  // The index is stored so that opening a bundle reads it without inflating.
  entries.push_back({std::string(bundle_format::kIndexEntry), indexText, ZipMethod::Store});
  for (const auto& [entry, pending] : assets_) entries.push_back({entry, pending.bytes, method_});
  WriteZipArchive(target, entries);
}

}  // namespace tilehaven
