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

void RegisterEngineAssets(lua_State* L) {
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
  Class<SceneAsset>(L, "Engine.SceneAsset").Base<Asset>();
  Class<AudioClip>(L, "Engine.AudioClip").Base<Asset>();
  Class<Texture>(L, "Engine.Texture").Base<Asset>();
  Class<Sprite>(L, "Engine.Sprite").Base<Asset>();
  Class<AssetBundleManifest>(L, "Engine.AssetBundleManifest").Base<Asset>();
}

AssetType AssetTypeOfClass(const LuaClass& type) {
  const std::type_info& cls = *type.info->type;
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
