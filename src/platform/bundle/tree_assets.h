// Object templates and scenes as loaded assets: their JSON, parsed once, built by the template
// instantiator (docs/ui-templates.md) as often as asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/bundle/asset.h"
#include "platform/templates/template_value.h"

namespace tilehaven {

class SceneObject;
class Transform;

// A scene-object template (docs/formats.md).
class ObjectTemplate : public Asset {
 public:
  static constexpr AssetType kType = AssetType::ObjectTemplate;
  ObjectTemplate(std::string name, std::string json, TemplateValue document, std::string source,
                 std::shared_ptr<const AssetLifetime> lifetime);

  const std::string& json() const;
  const TemplateValue& document() const;

  // A new copy under `parent` (a root object of the active scene when null), its names as
  // written; returns its root. A template that cannot be built (an unknown component type, a
  // bad field) gives none, its reason on the console log as an error, and leaves nothing behind.
  // Copies outlive the template's bundle.
  SceneObject* Instantiate(Transform* parent = nullptr) const;

 private:
  std::string json_;
  TemplateValue document_;
  std::string source_;  // names the template in messages
};

// A scene: its top-level object trees. Loaded by name through the SceneManager while its
// bundle is open (see AssetBundle).
class SceneAsset : public Asset {
 public:
  static constexpr AssetType kType = AssetType::SceneAsset;
  SceneAsset(std::string name, std::string json, TemplateValue document, std::string source, std::shared_ptr<const AssetLifetime> lifetime);

  const std::string& json() const;
  const TemplateValue& document() const;

  // Creates the scene's objects in the scene that is loading (the SceneManager's builder). A
  // scene that cannot be built creates nothing; false, its reason on the console log as an error.
  bool Build() const;

 private:
  std::string json_;
  TemplateValue document_;
  std::string source_;
};

}  // namespace tilehaven
