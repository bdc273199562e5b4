// Assets: what a bundle or the built-in resources hand out, and the types a load asks for.
//
// An asset is shared by everyone who loaded it. It stays valid until the bundle it came from is
// unloaded together with its loaded objects; from then on valid() is false and reading its
// content is misuse (std::logic_error), as using a destroyed object is. A bundle unloaded alone
// leaves its assets valid. Built-in resources never become invalid.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bundle/asset_kind.h"

namespace tilehaven {

// The type a load asks for. Any takes every asset; each other value takes the assets of one
// class (AssetTypeOf<T> names the value of an asset class T, so typed loads are the same loads).
enum class AssetType { Any, TextAsset, ObjectTemplate, SceneAsset, AudioClip, Texture, Sprite, Manifest };

// "Asset", "TextAsset", "ObjectTemplate", "SceneAsset", "AudioClip", "Texture", "Sprite",
// "AssetBundleManifest": also the class names, for scripts and messages.
std::string_view AssetTypeName(AssetType type);
std::optional<AssetType> ParseAssetType(std::string_view name);
bool AssetTypeMatches(AssetType wanted, AssetType actual);
// Whether an asset stored as `kind` yields assets of `type`, itself or as a sub-asset (a
// texture yields a Texture and its Sprite).
bool AssetKindYields(AssetKind kind, AssetType type);

// The life of the loaded objects of one bundle; ended when the bundle is unloaded with them.
class AssetLifetime {
 public:
  bool alive() const { return alive_; }
  void End() { alive_ = false; }
  // A lifetime that never ends (built-in resources).
  static std::shared_ptr<const AssetLifetime> Forever();

 private:
  bool alive_ = true;
};

class Asset {
 public:
  static constexpr AssetType kType = AssetType::Any;

  virtual ~Asset() = default;
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  const std::string& name() const { return name_; }
  AssetType type() const { return type_; }
  // False once the bundle it came from was unloaded together with its loaded objects.
  bool valid() const { return lifetime_ == nullptr || lifetime_->alive(); }

 protected:
  Asset(std::string name, AssetType type, std::shared_ptr<const AssetLifetime> lifetime)
      : name_(std::move(name)), type_(type), lifetime_(std::move(lifetime)) {}
  // Throws std::logic_error naming the asset when it is no longer valid.
  void RequireValid() const;

 private:
  std::string name_;
  AssetType type_;
  std::shared_ptr<const AssetLifetime> lifetime_;
};

template <class T>
concept AssetClass = std::derived_from<T, Asset> && requires {
  T::kType;
};

template <AssetClass T>
inline constexpr AssetType AssetTypeOf = T::kType;

using AssetList = std::vector<std::shared_ptr<Asset>>;

// Raw bytes: Lua sources and chunks, texts, protobuf descriptors, any data.
class TextAsset : public Asset {
 public:
  static constexpr AssetType kType = AssetType::TextAsset;
  TextAsset(std::string name, std::string bytes, std::shared_ptr<const AssetLifetime> lifetime)
      : Asset(std::move(name), kType, std::move(lifetime)), bytes_(std::move(bytes)) {}

  const std::string& bytes() const;
  // The same bytes, read as UTF-8 text.
  const std::string& text() const { return bytes(); }

 private:
  std::string bytes_;
};

// The typed view of a list: every element as a T (a load filtered by AssetTypeOf<T> only
// returns T's, so nothing is dropped).
template <AssetClass T>
std::optional<std::vector<std::shared_ptr<T>>> AssetListAs(const std::optional<AssetList>& list) {
  if (!list) return std::nullopt;
  std::vector<std::shared_ptr<T>> typed;
  typed.reserve(list->size());
  for (const auto& asset : *list) {
    if (auto cast = std::dynamic_pointer_cast<T>(asset)) typed.push_back(std::move(cast));
  }
  return typed;
}

}  // namespace tilehaven
