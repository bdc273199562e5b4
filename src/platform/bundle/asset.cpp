// Asset types, their names, and which stored kinds yield them.
#include "platform/bundle/asset.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace tilehaven {
namespace {

// Ties asset types to their names, to the stored kinds that can produce them and to the lifetime
// that decides whether an asset is still usable. One table serves both directions of the name
// lookup, so a type added to it can be named and parsed alike. Content reads go through
// RequireValid, which throws once the shared lifetime has ended.
constexpr std::array<std::pair<AssetType, std::string_view>, 8> kTypeNames{{
    {AssetType::Any, "Asset"},
    {AssetType::TextAsset, "TextAsset"},
    {AssetType::ObjectTemplate, "ObjectTemplate"},
    {AssetType::SceneAsset, "SceneAsset"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::Texture, "Texture"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::Manifest, "AssetBundleManifest"},
}};

}  // namespace

std::string_view AssetTypeName(AssetType type) {
  for (const auto& [value, name] : kTypeNames) {
    if (value == type) return name;
  }
  return "Asset";
}

std::optional<AssetType> ParseAssetType(std::string_view name) {
  for (const auto& [value, text] : kTypeNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// Any is a wildcard only on the wanted side.
bool AssetTypeMatches(AssetType wanted, AssetType actual) { return wanted == AssetType::Any || wanted == actual; }

bool AssetKindYields(AssetKind kind, AssetType type) {
  if (type == AssetType::Any) return true;
  switch (kind) {
    case AssetKind::TextAsset: return type == AssetType::TextAsset;
    case AssetKind::Template: return type == AssetType::ObjectTemplate;
    case AssetKind::Scene: return type == AssetType::SceneAsset;
    case AssetKind::AudioClip: return type == AssetType::AudioClip;
    // A texture entry also holds a sprite, so a request for either has to open it.
    case AssetKind::Texture: return type == AssetType::Texture || type == AssetType::Sprite;
    case AssetKind::Manifest: return type == AssetType::Manifest;
  }
  return false;
}

std::shared_ptr<const AssetLifetime> AssetLifetime::Forever() {
  // One shared object, const so that callers cannot call End on it.
  static const auto forever = std::make_shared<const AssetLifetime>();
  return forever;
}

void Asset::RequireValid() const {
  if (!valid()) {
    throw std::logic_error("the " + std::string(AssetTypeName(type_)) + " \"" + name_ +
                           "\" was unloaded with its bundle and can no longer be used");
  }
}

const std::string& TextAsset::bytes() const {
  RequireValid();
  return bytes_;
}

}  // namespace tilehaven
