// Engine.Asset and its kinds: what asset loads give Lua, and the type objects they take.
#include "lua_host/registrations/engine_assets.h"

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/bundle/asset.h"
#include "platform/bundle/manifest_asset.h"
#include "platform/bundle/media_assets.h"
#include "platform/bundle/tree_assets.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {
namespace {

// Registers the asset classes for Lua, with Asset as the base of the others, and maps a Lua class
// object back to the AssetType that a load asks for. The registered members only read an asset or
// instantiate a template; none of them writes to it. The two halves belong together:
// AssetTypeOfClass compares against the same C++ types that RegisterEngineAssets registers, so a
// new kind of asset needs an entry in both.
constexpr float kSpritePixelsPerUnit = 100;

// Copies the sprite's own rectangle type into the Rect that scripts receive. Both rect and
// textureRect use it, so they give equal values.
Rect SpriteArea(const Sprite& sprite) {
  SpriteRect area = sprite.rect();
  return {area.x, area.y, area.width, area.height};
}

}  // namespace

void RegisterEngineAssets(lua_State* L) {
  // The base class goes first, because the classes below name it in Base. Its text form is the
  // asset's name followed by the type name in parentheses.
  Class<Asset>(L, "Engine.Asset")
      .ReadOnly("name", [](const Asset& asset) { return asset.name(); })
      .ReadOnly("valid", [](const Asset& asset) { return asset.valid(); })
      .ToString([](const Asset& asset) { return asset.name() + " (" + std::string(AssetTypeName(asset.type())) + ")"; });
  Class<TextAsset>(L, "Engine.TextAsset")
      .Base<Asset>()
      .ReadOnly("text", [](const TextAsset& asset) { return asset.text(); })
      .ReadOnly("bytes", [](const TextAsset& asset) { return asset.bytes(); });
  // A template that cannot be built gives nil; its reason is on the console log.
  Class<ObjectTemplate>(L, "Engine.ObjectTemplate")
      .Base<Asset>()
      .Method(
          "Instantiate", [](const ObjectTemplate& self) { return self.Instantiate(nullptr); },
          [](const ObjectTemplate& self, Transform* parent) { return self.Instantiate(parent); });
  // Scenes and sound clips add no members to Asset. Their own classes let a script name the kind
  // it wants, which AssetTypeOfClass then tells apart.
  Class<SceneAsset>(L, "Engine.SceneAsset").Base<Asset>();
  Class<AudioClip>(L, "Engine.AudioClip").Base<Asset>();
  // Encoded images: sizes from their headers, the bytes as they are (nothing is decoded).
  Class<Texture>(L, "Engine.Texture")
      .Base<Asset>()
      .ReadOnly("width", &Texture::width)
      .ReadOnly("height", &Texture::height)
      .ReadOnly("format", &Texture::format)
      .ReadOnly("bytes", [](const Texture& texture) { return Bytes(texture.bytes().begin(), texture.bytes().end()); })
      .ReadOnly("texelSize", [](const Texture& texture) {
        // A side of zero gives 0 instead of a division by zero. A texture of 256 by 128 gives
        // 0.00390625 and 0.0078125.
        return Vector2{texture.width() > 0 ? 1.0f / static_cast<float>(texture.width()) : 0,
                       texture.height() > 0 ? 1.0f / static_cast<float>(texture.height()) : 0};
      });
  // A sprite covers its whole texture, pivot in the middle, 100 pixels to a unit.
  Class<Sprite>(L, "Engine.Sprite")
      .Base<Asset>()
      .ReadOnly("texture", &Sprite::texture)
      .ReadOnly("rect", [](const Sprite& sprite) { return SpriteArea(sprite); })
      .ReadOnly("textureRect", [](const Sprite& sprite) { return SpriteArea(sprite); })
      .ReadOnly("pivot",
                [](const Sprite& sprite) {
                  // The pivot is in the units of rect, not a fraction from 0 to 1: a sprite of 64
                  // by 32 gives (32, 16).
                  return Vector2{sprite.rect().width / 2, sprite.rect().height / 2};
                })
      .ReadOnly("pixelsPerUnit", [](const Sprite&) { return kSpritePixelsPerUnit; });
  Class<AssetBundleManifest>(L, "Engine.AssetBundleManifest").Base<Asset>();
}

// Compares the exact C++ class and ignores inheritance, so a class derived from a listed one is
// not taken for its base. It needs a line of its own here, or it ends in the error.
AssetType AssetTypeOfClass(const LuaClass& type) {
  const std::type_info& cls = *type.info->type;
  // The base class stands for no particular kind, so a script passing Engine.Asset asks for any
  // type.
  if (cls == typeid(Asset)) return AssetType::Any;
  if (cls == typeid(TextAsset)) return AssetType::TextAsset;
  if (cls == typeid(ObjectTemplate)) return AssetType::ObjectTemplate;
  if (cls == typeid(SceneAsset)) return AssetType::SceneAsset;
  if (cls == typeid(AudioClip)) return AssetType::AudioClip;
  if (cls == typeid(Texture)) return AssetType::Texture;
  if (cls == typeid(Sprite)) return AssetType::Sprite;
  if (cls == typeid(AssetBundleManifest)) return AssetType::Manifest;
  throw ScriptError(type.info->fullName + " is not an asset type (Engine.Asset or a class derived from it)");
}

}  // namespace tilehaven::lua
