// Decoding stored assets by kind.
#include "platform/bundle/asset_decoder.h"

#include <utility>

#include "platform/bundle/manifest_asset.h"
#include "platform/bundle/media_assets.h"
#include "platform/bundle/tree_assets.h"
#include "platform/templates/template_instantiator.h"

namespace tilehaven {
namespace {

// ".PNG" -> "png": the encoding's name.
std::string FormatOf(std::string_view extension) {
  // Only the last dot counts, so ".scene.json" gives "json". Text without a dot is taken whole,
  // and empty text stays empty.
  std::size_t dot = extension.rfind('.');
  std::string format(dot == std::string_view::npos ? extension : extension.substr(dot + 1));
  for (char& c : format) {
    // Folds ASCII capitals only, so the result does not depend on the process locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return format;
}

}  // namespace

// One case per kind takes over `bytes`. Only audio and textures consult `extension`; the other
// kinds ignore it.
Result<AssetList> DecodeAsset(AssetKind kind, const std::string& name, std::string_view extension, std::string bytes,
                              const std::shared_ptr<const AssetLifetime>& lifetime, std::string_view source) {
  using Failure = Result<AssetList>;
  switch (kind) {
    case AssetKind::TextAsset: return AssetList{std::make_shared<TextAsset>(name, std::move(bytes), lifetime)};
    case AssetKind::Template: {
      // Parsing must come before the move of `bytes` below: the template keeps both the raw text
      // and the tree built from it.
      ParsedTree tree = ParseTreeJson(bytes, source);
      if (!tree.document) return Failure::Failure(tree.error);
      return AssetList{std::make_shared<ObjectTemplate>(name, std::move(bytes), std::move(*tree.document), std::string(source), lifetime)};
    }
    case AssetKind::Scene: {
      ParsedTree tree = ParseTreeJson(bytes, source);
      if (!tree.document) return Failure::Failure(tree.error);
      return AssetList{std::make_shared<SceneAsset>(name, std::move(bytes), std::move(*tree.document), std::string(source), lifetime)};
    }
    case AssetKind::AudioClip: return AssetList{std::make_shared<AudioClip>(name, FormatOf(extension), std::move(bytes), lifetime)};
    case AssetKind::Texture: {
      auto texture = std::make_shared<Texture>(name, FormatOf(extension), std::move(bytes), lifetime);
      // The sprite is built on the texture object just made, so both entries of the list share one
      // image.
      auto sprite = std::make_shared<Sprite>(texture, lifetime);
      return AssetList{texture, sprite};
    }
    case AssetKind::Manifest: {
      // Unlike the other kinds, the raw text is not handed on; the asset receives the parsed
      // manifest alone.
      Result<BundleManifest> manifest = BundleManifest::FromJson(bytes, source);
      if (!manifest) return Failure::Failure(manifest.error());
      return AssetList{std::make_shared<AssetBundleManifest>(name, std::move(manifest).value(), lifetime)};
    }
  }
  // Reached only by a value outside the cases above. With no default label, compilers that check
  // enum switches can point out a kind left unhandled.
  return Failure::Failure(std::string(source) + ": unknown asset kind");
}

}  // namespace tilehaven
