// Reading and writing bundle indexes.
#include "platform/bundle/bundle_index.h"

#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "platform/bundle/bundle_format.h"
#include "platform/util/json_reader.h"
#include "platform/util/message_excerpt.h"
#include "platform/util/path_safety.h"

namespace tilehaven {
namespace {

// Converts a bundle's index between JSON text and BundleIndex. FromJson hands the text to Parse,
// which checks the format number first, then reads the assets one by one through ReadAsset and
// rejects repeats across the list. Checks report through a json::Location that tracks the position
// in the document, and FromJson turns the exceptions into a failed Result. ToJson goes the other
// way and does no checking of its own.
BundleAssetEntry ReadAsset(const nlohmann::json& value, const json::Location& at) {
  json::RequireObject(value, at);
  BundleAssetEntry asset;
  std::string kind;
  json::Read(value, "name", at, asset.name);
  json::Read(value, "kind", at, kind);
  json::Read(value, "entry", at, asset.entry);
  if (asset.name.empty()) at.Key("name").Fail("must not be empty");
  std::optional<AssetKind> parsed = ParseAssetKind(kind);
  if (!parsed) at.Key("kind").Fail("is not an asset kind: \"" + MessageExcerpt(kind) + "\"");
  // Relies on Fail above leaving by exception; if it returned, an empty optional would be
  // dereferenced.
  asset.kind = *parsed;
  if (!IsSafeRelativePath(asset.entry)) at.Key("entry").Fail("is not a safe entry name: \"" + MessageExcerpt(asset.entry) + "\"");
  return asset;
}

BundleIndex Parse(std::string_view text, std::string_view source) {
  nlohmann::json root = json::ParseObject(text, source);
  json::Location at(source);
  std::int64_t format = 0;
  if (!root.contains("format")) at.Key("format").Fail("is missing");
  json::Read(root, "format", at, format);
  // With kFormatVersion at 1 only format 1 passes; 0 and 2 are both refused. Reading into 64 bits
  // keeps a large number from wrapping into the accepted range.
  if (format < 1 || format > bundle_format::kFormatVersion) {
    at.Key("format").Fail("is " + std::to_string(format) + "; this build reads bundle format 1 to " +
                          std::to_string(bundle_format::kFormatVersion));
  }
  BundleIndex index;
  json::Read(root, "bundle", at, index.bundleName);
  const nlohmann::json* assets = json::FindArray(root, "assets", at);
  if (assets == nullptr) at.Key("assets").Fail("is missing");
  json::Location list = at.Key("assets");
  // Keyed by name and kind together, so a scene "Hall" and a texture "Hall" can coexist, while two
  // scenes "Hall" cannot.
  std::set<std::pair<std::string, AssetKind>> seen;
  std::set<std::string> entries;
  index.assets.reserve(assets->size());
  for (std::size_t i = 0; i < assets->size(); ++i) {
    json::Location here = list.Index(i);
    BundleAssetEntry asset = ReadAsset((*assets)[i], here);
    if (!seen.emplace(asset.name, asset.kind).second) here.Key("name").Fail("repeats the asset \"" + MessageExcerpt(asset.name) + "\"");
    // Entries must differ across all kinds, so no two assets ever share the same stored bytes.
    if (!entries.insert(asset.entry).second) here.Key("entry").Fail("repeats the entry \"" + MessageExcerpt(asset.entry) + "\"");
    index.assets.push_back(std::move(asset));
  }
  return index;
}

}  // namespace

Result<BundleIndex> BundleIndex::FromJson(std::string_view text, std::string_view source) {
  try {
    return Parse(text, source);
  } catch (const json::JsonShapeError& error) {
    // Shape errors pass through unchanged because their location was built from `source`; the
    // handler below has to add the source itself.
    return Result<BundleIndex>::Failure(error.what());
  } catch (const std::exception& error) {
    return Result<BundleIndex>::Failure(std::string(source) + ": " + MessageExcerpt(error.what()));
  }
}

std::string BundleIndex::ToJson() const {
  // ordered_json keeps insertion order, where the plain json type sorts keys, so the fields come
  // out as written here.
  nlohmann::ordered_json assetList = nlohmann::ordered_json::array();
  for (const BundleAssetEntry& asset : assets) {
    // nlohmann reads a braced list of pairs that each start with a string as an object, not as
    // nested arrays.
    assetList.push_back({{"name", asset.name}, {"kind", AssetKindName(asset.kind)}, {"entry", asset.entry}});
  }
  nlohmann::ordered_json root;
  root["format"] = bundle_format::kFormatVersion;
  root["bundle"] = bundleName;
  root["assets"] = std::move(assetList);
  // dump() throws on strings that are not valid UTF-8, so a name with such bytes fails here.
  return root.dump();
}

}  // namespace tilehaven
