// The kinds of asset a bundle holds, and their names in bundle indexes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tilehaven {

enum class AssetKind {
  TextAsset,  // raw bytes: Lua scripts, text, binary data
  Template,   // a scene-object template (JSON tree)
  Scene,      // a scene (JSON list of object trees)
  AudioClip,  // encoded audio (ogg, wav, mp3)
  Texture,    // an encoded image (png, jpg), usable as a sprite
  Manifest,   // the bundle manifest, only in a project's manifest bundle
};

// "text", "template", "scene", "audio", "texture", "manifest": also the entry folder in the archive.
std::string_view AssetKindName(AssetKind kind);
std::optional<AssetKind> ParseAssetKind(std::string_view name);

// What a file name says about the asset it holds: its kind, and how many trailing characters
// are the extension rather than the asset name ("Hall.scene.json" is the scene "Hall").
// Extensions compare case-insensitively; the longest rule wins. The packer reads project
// sources by these rules and built-in resources are found by them.
struct AssetFileKind {
  AssetKind kind;
  std::size_t extensionLength;
};
std::optional<AssetFileKind> ClassifyAssetFileName(std::string_view fileName);
// The extensions ClassifyAssetFileName knows, space-separated, for messages.
std::string_view KnownAssetFileExtensions();

}  // namespace tilehaven
