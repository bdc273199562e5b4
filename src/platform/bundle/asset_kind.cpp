// Asset kind names.
#include "platform/bundle/asset_kind.h"

#include <array>
#include <utility>

namespace tilehaven {
namespace {

constexpr std::array<std::pair<AssetKind, std::string_view>, 6> kNames{{
    {AssetKind::TextAsset, "text"},
    {AssetKind::Template, "template"},
    {AssetKind::Scene, "scene"},
    {AssetKind::AudioClip, "audio"},
    {AssetKind::Texture, "texture"},
    {AssetKind::Manifest, "manifest"},
}};

}  // namespace

std::string_view AssetKindName(AssetKind kind) {
  for (const auto& [value, name] : kNames) {
    if (value == kind) return name;
  }
  return "text";
}

std::optional<AssetKind> ParseAssetKind(std::string_view name) {
  for (const auto& [value, text] : kNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

}  // namespace tilehaven
