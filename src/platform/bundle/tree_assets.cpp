// Object templates and scenes.
#include "platform/bundle/tree_assets.h"

#include <utility>

#include "platform/bundle/object_tree_builder.h"

namespace tilehaven {

ObjectTemplate::ObjectTemplate(std::string name, std::string json, ObjectNode root, std::shared_ptr<const AssetLifetime> lifetime)
    : Asset(std::move(name), kType, std::move(lifetime)), json_(std::move(json)), root_(std::move(root)) {}

const std::string& ObjectTemplate::json() const {
  RequireValid();
  return json_;
}

const ObjectNode& ObjectTemplate::root() const {
  RequireValid();
  return root_;
}

SceneObject& ObjectTemplate::Instantiate(Transform* parent) const {
  RequireValid();
  return ObjectTreeBuilder::Instantiate(root_, parent, root_.name + "(Clone)");
}

SceneAsset::SceneAsset(std::string name, std::string json, std::vector<ObjectNode> objects, std::shared_ptr<const AssetLifetime> lifetime)
    : Asset(std::move(name), kType, std::move(lifetime)), json_(std::move(json)), objects_(std::move(objects)) {}

const std::string& SceneAsset::json() const {
  RequireValid();
  return json_;
}

const std::vector<ObjectNode>& SceneAsset::objects() const {
  RequireValid();
  return objects_;
}

void SceneAsset::Build() const {
  RequireValid();
  ObjectTreeBuilder::BuildScene(objects_);
}

}  // namespace tilehaven
