// Building object trees from templates and scenes (JSON, docs/ui-templates.md).
//
// A template is {"format": 1, "root": OBJECT}; a scene is {"format": 1, "objects": [OBJECT...]}.
// An OBJECT has "name", "active" (default true), "layer" (default 0), "components" (each
// {"type", "enabled", "fields"}) and "children". Component types come from the component
// factory. The tree is built inactive, fields are applied, then references and bound callbacks
// are resolved, and only then is the root activated (when the template says it is active), so
// every component's Awake sees its fields and references. Object names are kept as written.
//
// A template that cannot be built yields an error text naming the source, the node and the
// field; nothing of it is left in the scene.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/templates/template_value.h"

namespace tilehaven {

class SceneObject;
class Transform;

struct ParsedTree {
  std::optional<TemplateValue> document;
  std::string error;  // empty on success
};

// Parses JSON text into template values (no checks of the tree's shape yet).
ParsedTree ParseTreeJson(std::string_view json, std::string_view source);

struct InstantiateResult {
  SceneObject* root = nullptr;
  std::string error;
  bool ok() const { return error.empty(); }
};

struct SceneObjectsResult {
  std::vector<SceneObject*> roots;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Builds a template's tree under `parent` (none: a root object of the active scene).
InstantiateResult InstantiateTemplate(std::string_view json, Transform* parent, std::string_view source);
InstantiateResult InstantiateTemplate(const TemplateValue& document, Transform* parent, std::string_view source);

// Builds a scene's top-level objects in the active scene (or the scene being loaded).
SceneObjectsResult InstantiateSceneObjects(std::string_view json, std::string_view source);
SceneObjectsResult InstantiateSceneObjects(const TemplateValue& document, std::string_view source);

}  // namespace tilehaven
