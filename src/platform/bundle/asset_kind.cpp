// Asset kind names.
#include "platform/bundle/asset_kind.h"

#include <array>
#include <utility>

namespace tilehaven {
namespace {

// Holds two constant tables and the look-ups over them: one pairs each kind with its name, the
// other maps file extensions to kinds. The name table serves both directions, so AssetKindName and
// ParseAssetKind stay each other's inverse for the kinds listed. These names are stored in bundle
// indexes, so changing one makes indexes written with the old name fail to parse. Classification
// walks the extension table from the top and stops at the first match, which makes the order of
// its rows significant.
constexpr std::array<std::pair<AssetKind, std::string_view>, 6> kNames{{
    {AssetKind::TextAsset, "text"},
    {AssetKind::Template, "template"},
    {AssetKind::Scene, "scene"},
    {AssetKind::AudioClip, "audio"},
    {AssetKind::Texture, "texture"},
    {AssetKind::Manifest, "manifest"},
}};

struct FileRule {
  std::string_view extension;  // lower case
  AssetKind kind;
};

// Longest first, so that ".scene.json" wins over ".json".
constexpr std::array<FileRule, 13> kFileRules{{
    {".scene.json", AssetKind::Scene},
    {".json", AssetKind::Template},
    {".lua", AssetKind::TextAsset},
    {".txt", AssetKind::TextAsset},
    {".bytes", AssetKind::TextAsset},
    {".pb", AssetKind::TextAsset},
    {".png", AssetKind::Texture},
    {".jpg", AssetKind::Texture},
    {".jpeg", AssetKind::Texture},
    {".ogg", AssetKind::AudioClip},
    {".wav", AssetKind::AudioClip},
    {".mp3", AssetKind::AudioClip},
    {".flac", AssetKind::AudioClip},
}};

// Folds only `text`; a capital in `lowerSuffix` could never match, hence the lower-case rule for
// the table.
bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix) {
  if (text.size() < lowerSuffix.size()) return false;
  std::string_view tail = text.substr(text.size() - lowerSuffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerSuffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view AssetKindName(AssetKind kind) {
  for (const auto& [value, name] : kNames) {
    if (value == kind) return name;
  }
  // A kind absent from the table is reported as "text", so a new enum value needs its own row to
  // be written and read back correctly.
  return "text";
}

// The match is exact and case-sensitive: "Text" yields nullopt.
std::optional<AssetKind> ParseAssetKind(std::string_view name) {
  for (const auto& [value, text] : kNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// "Hall.JSON" has 9 characters: too short for ".scene.json" (11), it matches ".json" and gives
// Template with length 5, leaving "Hall". A bare ".json" fails, since 5 is not greater than 5.
std::optional<AssetFileKind> ClassifyAssetFileName(std::string_view fileName) {
  for (const FileRule& rule : kFileRules) {
    // The asset name before the extension must not be empty.
    if (fileName.size() > rule.extension.size() && EndsWithIgnoringCase(fileName, rule.extension)) {
      return AssetFileKind{rule.kind, rule.extension.size()};
    }
  }
  return std::nullopt;
}

std::string_view KnownAssetFileExtensions() { return ".lua .txt .bytes .pb .json .scene.json .png .jpg .jpeg .ogg .wav .mp3"; }

}  // namespace tilehaven
