// Template and scene instantiation: JSON parsing, tree building and the activation at the end.
#include "platform/templates/template_instantiator.h"

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>

#include "platform/scene_object.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/serialized_fields.h"
#include "platform/templates/template_build.h"
#include "platform/util/json_reader.h"

namespace tilehaven {
namespace {

// Builds live objects from a JSON template or scene. The text is converted to a TemplateValue
// tree, BuildObject creates the nodes and their components depth first, and Finish runs the
// deferred steps, checks for unread fields and only then activates the roots. Failures are thrown
// as exceptions inside and caught at the entry functions or in Finish, which destroy the roots
// built so far and return the message. The document must stay alive until Finish is done, since
// the build points into it.
constexpr int kFormatVersion = 1;

TemplateValue Convert(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::boolean: return TemplateValue::Bool(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    // The flag keeps what the double loses: 3 is marked integral and 3.0 is not. Integers beyond
    // 2^53 may be rounded.
    case nlohmann::json::value_t::number_unsigned: return TemplateValue::Number(json.get<double>(), true);
    case nlohmann::json::value_t::number_float: return TemplateValue::Number(json.get<double>(), false);
    case nlohmann::json::value_t::string: return TemplateValue::String(json.get<std::string>());
    case nlohmann::json::value_t::array: {
      std::vector<TemplateValue> items;
      for (const auto& item : json) items.push_back(Convert(item));
      return TemplateValue::Array(std::move(items));
    }
    case nlohmann::json::value_t::object: {
      std::vector<std::pair<std::string, TemplateValue>> members;
      for (const auto& [key, item] : json.items()) members.emplace_back(key, Convert(item));
      return TemplateValue::Object(std::move(members));
    }
    default: return TemplateValue::Null();
  }
}

// A static object because Track keeps its address until the unread-field check; a temporary would
// be gone by then.
const TemplateValue& EmptyObject() {
  static const TemplateValue empty = TemplateValue::Object({});
  return empty;
}

// Catches misspelt keys of the tree itself, as CheckUnreadFields does for component fields.
// Running it first also lets callers rely on `value` being an object.
void RequireKeys(const TemplateValue& value, std::initializer_list<std::string_view> known, const std::string& location,
                 const TemplateBuild& build) {
  if (!value.isObject()) build.Fail(location, "must be an object");
  for (const auto& [key, item] : value.members()) {
    bool found = false;
    for (std::string_view name : known) found = found || name == key;
    if (!found) build.Fail(location + "." + key, "is not a key of this part of the tree");
  }
}

template <class T>
T Value(const TemplateValue& node, std::string_view key, T fallback, const std::string& location, const TemplateBuild& build) {
  const TemplateValue* value = node.Find(key);
  // Null is treated like a missing key, so the fallback applies.
  if (value == nullptr || value->isNull()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    if (!value->isBool()) build.Fail(location + "." + std::string(key), "must be a boolean");
    return value->boolean();
  } else if constexpr (std::is_same_v<T, int>) {
    if (!value->isIntegral()) build.Fail(location + "." + std::string(key), "must be an integer");
    return static_cast<int>(value->number());
  } else {
    if (!value->isString()) build.Fail(location + "." + std::string(key), "must be a text");
    return value->text();
  }
}

void AddComponent(SceneObject& object, const TemplateValue& entry, const std::string& nodePath, const std::string& location,
                  TemplateBuild& build) {
  RequireKeys(entry, {"type", "enabled", "fields"}, location, build);
  std::string typeName = Value<std::string>(entry, "type", "", location, build);
  const ComponentType* type = ComponentFactory::Global().FindType(typeName);
  if (type == nullptr) build.Fail(location + ".type", "\"" + typeName + "\" is not a registered component type");
  Component& component = type->create(object);
  if (!Value<bool>(entry, "enabled", true, location, build)) component.SetEnabled(false);
  const TemplateValue* fields = entry.Find("fields");
  // Unlike "enabled", a null here is refused; leave the key out to give no fields.
  if (fields != nullptr && !fields->isObject()) build.Fail(location + ".fields", "must be an object");
  std::string fieldsLocation = nodePath + ": " + typeName;
  // Tracked even without "fields", so that apply gets a reader in each case and finds all its keys
  // missing.
  SerializedFields reader(build, build.Track(fields != nullptr ? *fields : EmptyObject(), fieldsLocation));
  type->apply(component, reader);
}

// Builds one object and its subtree. The roots are made inactive first so that nothing wakes
// before the whole tree is there; `activeOut` receives the root's own active flag.
SceneObject& BuildObject(const TemplateValue& node, Transform* parent, const std::string& parentPath, const std::string& location,
                         TemplateBuild& build, bool* activeOut) {
  RequireKeys(node, {"name", "active", "layer", "components", "children"}, location, build);
  const TemplateValue* name = node.Find("name");
  if (name == nullptr || !name->isString()) build.Fail(location + ".name", "must be the object's name (a text)");
  // TemplateBuild::Find splits paths at '/', so a node with one in its name could not be referred
  // to.
  if (name->text().find('/') != std::string::npos) build.Fail(location + ".name", "must not hold '/': \"" + name->text() + "\"");
  bool active = Value<bool>(node, "active", true, location, build);
  SceneObject& object = SceneObject::Create(name->text(), parent);
  if (activeOut != nullptr) {
    object.SetActive(false);
    // Registered before its components and children are built, so that the caller can destroy it
    // if one of them throws.
    build.AddRoot(object);
    *activeOut = active;
  } else {
    // A child can take its own flag at once, because the root above it is still inactive.
    object.SetActive(active);
  }
  object.SetLayer(Value<int>(node, "layer", 0, location, build));
  // Messages name nodes by their path in the template, as references do.
  std::string here = parentPath.empty() ? object.name() : parentPath + "/" + object.name();
  if (const TemplateValue* components = node.Find("components")) {
    if (!components->isArray()) build.Fail(here + ".components", "must be a list");
    for (std::size_t i = 0; i < components->items().size(); ++i) {
      // Components come before children, so the deferred steps of a node run before those of its
      // subtree.
      AddComponent(object, components->items()[i], here, here + ".components[" + std::to_string(i) + "]", build);
    }
  }
  if (const TemplateValue* children = node.Find("children")) {
    if (!children->isArray()) build.Fail(here + ".children", "must be a list");
    for (std::size_t i = 0; i < children->items().size(); ++i) {
      // The null last argument marks a child: it is not registered as a root and keeps its own
      // active flag.
      BuildObject(children->items()[i], &object.transform(), here, here + ".children[" + std::to_string(i) + "]", build, nullptr);
    }
  }
  return object;
}

void CheckFormat(const TemplateValue& document, std::initializer_list<std::string_view> keys, const TemplateBuild& build) {
  RequireKeys(document, keys, "document", build);
  const TemplateValue* format = document.Find("format");
  // A document without a version is refused rather than read as the current one.
  if (format == nullptr || !format->isIntegral()) build.Fail("document.format", "must be the format number 1");
  if (static_cast<int>(format->number()) != kFormatVersion) {
    build.Fail("document.format", "is " + std::to_string(static_cast<long long>(format->number())) + "; this build reads 1");
  }
}

// Resolves, checks and activates, or takes everything down again.
std::string Finish(TemplateBuild& build, const std::vector<bool>& active) {
  try {
    // Must come before the unread check: the keys of callback entries are marked only while their
    // deferred steps run, and would be reported as unknown otherwise.
    build.RunDeferred();
    build.CheckUnreadFields();
  } catch (const std::exception& error) {
    // The roots are still inactive here, as activation starts only after both steps have passed.
    for (SceneObject* root : build.roots()) DestroyImmediate(*root);
    return error.what();
  }
  for (std::size_t i = 0; i < build.roots().size(); ++i) {
    // `active` runs parallel to the roots, so callers must supply one flag per root in building
    // order.
    if (active[i]) build.roots()[i]->SetActive(true);
  }
  return {};
}

}  // namespace

ParsedTree ParseTreeJson(std::string_view json, std::string_view source) {
  ParsedTree result;
  try {
    // The parameter `json` does not hide the namespace, because only namespaces and types are
    // considered in front of "::".
    result.document = Convert(json::ParseJson(json, source));
  } catch (const json::JsonShapeError& error) {
    // Used as it stands, while the handler below puts the source in front. The more specific
    // handler has to come first.
    result.error = error.what();
  } catch (const std::exception& error) {
    result.error = std::string(source) + ": " + error.what();
  }
  return result;
}

InstantiateResult InstantiateTemplate(const TemplateValue& document, Transform* parent, std::string_view source) {
  TemplateBuild build{std::string(source), false};
  // One entry, because a template has exactly one root.
  std::vector<bool> active(1, true);
  bool rootActive = true;
  try {
    CheckFormat(document, {"format", "root"}, build);
    const TemplateValue* root = document.Find("root");
    if (root == nullptr) build.Fail("document.root", "is missing");
    BuildObject(*root, parent, "", "root", build, &rootActive);
  } catch (const std::exception& error) {
    // The list is empty if the failure came before the root was created, and nothing is destroyed
    // then.
    for (SceneObject* built : build.roots()) DestroyImmediate(*built);
    return {nullptr, error.what()};
  }
  active[0] = rootActive;
  std::string error = Finish(build, active);
  if (!error.empty()) return {nullptr, error};
  return {build.roots().front(), {}};
}

InstantiateResult InstantiateTemplate(std::string_view json, Transform* parent, std::string_view source) {
  ParsedTree parsed = ParseTreeJson(json, source);
  if (!parsed.document) return {nullptr, parsed.error};
  // The parsed tree is a local of this function, which is long enough: the deferred steps that
  // point into it have run when the call returns.
  return InstantiateTemplate(*parsed.document, parent, source);
}

SceneObjectsResult InstantiateSceneObjects(const TemplateValue& document, std::string_view source) {
  // With true, the first step of a reference path names a top-level object instead of a child of
  // the root.
  TemplateBuild build{std::string(source), true};
  std::vector<bool> active;
  try {
    CheckFormat(document, {"format", "objects"}, build);
    const TemplateValue* objects = document.Find("objects");
    if (objects == nullptr || !objects->isArray()) build.Fail("document.objects", "must be the list of top-level objects");
    for (std::size_t i = 0; i < objects->items().size(); ++i) {
      bool rootActive = true;
      BuildObject(objects->items()[i], nullptr, "", "objects[" + std::to_string(i) + "]", build, &rootActive);
      // Added only after the object is complete. If it throws, the flags are one short of the
      // roots, but Finish is not reached.
      active.push_back(rootActive);
    }
  } catch (const std::exception& error) {
    for (SceneObject* built : build.roots()) DestroyImmediate(*built);
    return {{}, error.what()};
  }
  std::string error = Finish(build, active);
  if (!error.empty()) return {{}, error};
  // An empty "objects" list is valid and gives no roots and no error.
  return {build.roots(), {}};
}

SceneObjectsResult InstantiateSceneObjects(std::string_view json, std::string_view source) {
  ParsedTree parsed = ParseTreeJson(json, source);
  if (!parsed.document) return {{}, parsed.error};
  return InstantiateSceneObjects(*parsed.document, source);
}

}  // namespace tilehaven
