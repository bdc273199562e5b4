// Object templates and scenes as loaded assets: their JSON and the checked tree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/bundle/asset.h"
#include "platform/bundle/object_tree_format.h"

namespace tilehaven {

class SceneObject;
class Transform;

// A scene-object template (docs/formats.md): instantiated into new scene objects.
class ObjectTemplate : public Asset {
 public:
  static constexpr AssetType kType = AssetType::ObjectTemplate;
  ObjectTemplate(std::string name, std::string json, ObjectNode root, std::shared_ptr<const AssetLifetime> lifetime);

  const std::string& json() const;
  const ObjectNode& root() const;

  // A new copy under `parent` (a root object of the active scene when null), named as engines
  // name copies: "{root name}(Clone)". Returns its root. Copies outlive the template's bundle.
  SceneObject& Instantiate(Transform* parent = nullptr) const;

 private:
  std::string json_;
  ObjectNode root_;
};

// A scene: its top-level object trees. Loaded by name through the SceneManager while its
// bundle is open (see AssetBundle).
class SceneAsset : public Asset {
 public:
  static constexpr AssetType kType = AssetType::SceneAsset;
  SceneAsset(std::string name, std::string json, std::vector<ObjectNode> objects, std::shared_ptr<const AssetLifetime> lifetime);

  const std::string& json() const;
  const std::vector<ObjectNode>& objects() const;

  // Creates the scene's objects in the scene that is loading (the SceneManager's builder).
  void Build() const;

 private:
  std::string json_;
  std::vector<ObjectNode> objects_;
};

}  // namespace tilehaven
