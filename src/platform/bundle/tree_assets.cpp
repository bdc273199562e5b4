// Object templates and scenes.
#include "platform/bundle/tree_assets.h"

#include <utility>

#include "platform/services/console_log.h"
#include "platform/templates/template_instantiator.h"

namespace tilehaven {

// Keeps templates and scenes both as JSON text and as a parsed document, and builds scene objects
// from the document on request. The accessors and builders call RequireValid before they touch the
// content. Accessors return references into the asset, so callers must not keep them beyond its
// life. The source string is passed along to the instantiator with each build.
ObjectTemplate::ObjectTemplate(std::string name, std::string json, TemplateValue document, std::string source,
                               std::shared_ptr<const AssetLifetime> lifetime)
    : Asset(std::move(name), kType, std::move(lifetime)),
      json_(std::move(json)),
      document_(std::move(document)),
      source_(std::move(source)) {}

const std::string& ObjectTemplate::json() const {
  RequireValid();
  return json_;
}

const TemplateValue& ObjectTemplate::document() const {
  RequireValid();
  return document_;
}

// Each call builds from the same stored document. A failure is logged with the template's name,
// and the caller receives just the root from the result, without the error text.
SceneObject* ObjectTemplate::Instantiate(Transform* parent) const {
  RequireValid();
  InstantiateResult copy = InstantiateTemplate(document_, parent, source_);
  if (!copy.ok()) ConsoleLog::Error("cannot instantiate the template \"" + name() + "\": " + copy.error);
  return copy.root;
}

SceneAsset::SceneAsset(std::string name, std::string json, TemplateValue document, std::string source,
                       std::shared_ptr<const AssetLifetime> lifetime)
    : Asset(std::move(name), kType, std::move(lifetime)),
      json_(std::move(json)),
      document_(std::move(document)),
      source_(std::move(source)) {}

const std::string& SceneAsset::json() const {
  RequireValid();
  return json_;
}

const TemplateValue& SceneAsset::document() const {
  RequireValid();
  return document_;
}

// Returns whether the build succeeded; the reason for a failure goes to the log alone.
bool SceneAsset::Build() const {
  RequireValid();
  SceneObjectsResult objects = InstantiateSceneObjects(document_, source_);
  if (!objects.ok()) ConsoleLog::Error("cannot build the scene \"" + name() + "\": " + objects.error);
  return objects.ok();
}

}  // namespace tilehaven
