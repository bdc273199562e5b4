// Structure and reference checks of template and scene JSON.
#include "platform/bundle/object_tree_format.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/util/json_reader.h"

namespace tilehaven {
namespace {

// Object path -> component types on that object, collected while the tree is checked.
using ObjectPaths = std::map<std::string, std::vector<std::string>, std::less<>>;

// A reference found in some component's fields, kept until the whole tree has been walked. It
// cannot be resolved on the spot, because it may point to an object that comes later in the
// document.
struct Reference {
  std::string path;
  std::string component;
  std::string where;  // the key path of the reference, for the message
};

std::string Join(const std::string& parent, const std::string& name) { return parent.empty() ? name : parent + "/" + name; }

// Extra keys make the value ordinary data: {"ref": "a", "component": "B"} is a reference, while
// {"ref": "a", "size": 2} is not, and its members are searched like those of any other object.
bool IsReference(const nlohmann::json& value) {
  if (!value.is_object() || !value.contains("ref")) return false;
  for (const auto& [key, item] : value.items()) {
    if (key != "ref" && key != "component") return false;
  }
  return true;
}

// Walks objects and arrays to any depth and stops at a reference. The location grows with each
// step, so a later message can name the exact key.
void CollectReferences(const nlohmann::json& value, const json::Location& at, std::vector<Reference>& references) {
  if (IsReference(value)) {
    Reference reference;
    json::Read(value, "ref", at, reference.path);
    json::Read(value, "component", at, reference.component);
    reference.where = at.path();
    references.push_back(std::move(reference));
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) CollectReferences(item, at.Key(key), references);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) CollectReferences(value[i], at.Index(i), references);
  }
}

// The checks of one tree, with what they collect.
struct TreeCheck {
  // Held by reference, so the caller's map must outlive the check.
  const ComponentFieldsChecks& checks;
  ObjectPaths paths;
  std::vector<Reference> references;
};

// Records the type under its object's path for CheckReferences. The enabled flag is read for the
// shape check alone; its value is not used.
void CheckComponent(const nlohmann::json& component, const json::Location& at, std::vector<std::string>& types, TreeCheck& tree) {
  json::RequireObject(component, at);
  json::RejectUnknownKeys(component, {"type", "enabled", "fields"}, at);
  std::string type;
  bool enabled = true;
  json::Read(component, "type", at, type);
  json::Read(component, "enabled", at, enabled);
  // The type starts out empty, so an empty string is refused here, before it could be recorded.
  if (type.empty()) at.Key("type").Fail("must name the component type");
  types.push_back(type);
  if (const nlohmann::json* fields = json::FindObject(component, "fields", at)) {
    CollectReferences(*fields, at.Key("fields"), tree.references);
    // The type's own check is optional; a type without one still has its structure and references
    // checked.
    if (auto check = tree.checks.find(type); check != tree.checks.end()) check->second(*fields, at.Key("fields"));
  }
}

// Checks one object and then its children, depth first, entering each path in tree.paths. The path
// comes from the caller because a template's root goes by "" and not by its name.
void CheckObject(const nlohmann::json& object, const std::string& path, const json::Location& at, TreeCheck& tree) {
  json::RequireObject(object, at);
  json::RejectUnknownKeys(object, {"name", "active", "layer", "components", "children"}, at);
  std::string name;
  bool active = true;
  std::int32_t layer = 0;
  json::Read(object, "name", at, name);
  json::Read(object, "active", at, active);
  json::Read(object, "layer", at, layer);
  // Asks for the key itself, since an empty name and a missing one would both leave the string
  // empty. An empty name that is present passes this test.
  if (!object.contains("name")) at.Key("name").Fail("is missing");
  // The slash separates path steps: a child named "b/c" under "a" would get the path "a/b/c", the
  // same as a child "c" of "a/b".
  if (name.find('/') != std::string::npos) at.Key("name").Fail("must not hold '/': \"" + name + "\"");
  // Like a find by path, a repeated sibling name resolves to the first object of that name.
  std::vector<std::string>& types = tree.paths.emplace(path, std::vector<std::string>{}).first->second;
  if (const nlohmann::json* components = json::FindArray(object, "components", at)) {
    json::Location list = at.Key("components");
    for (std::size_t i = 0; i < components->size(); ++i) CheckComponent((*components)[i], list.Index(i), types, tree);
  }
  if (const nlohmann::json* children = json::FindArray(object, "children", at)) {
    json::Location list = at.Key("children");
    for (std::size_t i = 0; i < children->size(); ++i) {
      const nlohmann::json& child = (*children)[i];
      // The name is needed for the path before the child has been checked. A child of the wrong
      // shape gets "" for now, and the recursive call then examines it properly.
      std::string childName =
          child.is_object() && child.contains("name") && child["name"].is_string() ? child["name"].get<std::string>() : std::string();
      CheckObject(child, Join(path, childName), list.Index(i), tree);
    }
  }
}

// Needs the complete path map, so it runs after the walk. The first reference that does not
// resolve throws, and the later ones are not reported.
void CheckReferences(const ObjectPaths& paths, const std::vector<Reference>& references, std::string_view source) {
  for (const Reference& reference : references) {
    auto found = paths.find(reference.path);
    std::string prefix = std::string(source) + ": \"" + reference.where + "\" ";
    if (found == paths.end()) throw json::JsonShapeError(prefix + "refers to \"" + reference.path + "\", which is not an object here");
    // Without a component, it is enough that the object exists.
    if (reference.component.empty()) continue;
    bool has = false;
    for (const std::string& type : found->second) has = has || type == reference.component;
    if (!has) {
      throw json::JsonShapeError(prefix + "refers to a " + reference.component + " on \"" + reference.path + "\", which has none");
    }
  }
}

nlohmann::json ParseTree(std::string_view text, std::string_view source) {
  nlohmann::json root = json::ParseObject(text, source);
  json::Location at(source);
  std::int64_t format = 0;
  // Tested apart from the value, so that a missing key is not reported as version 0.
  if (!root.contains("format")) at.Key("format").Fail("is missing");
  json::Read(root, "format", at, format);
  // The version is settled before the callers look at any other key, so a document with format 2
  // fails for its version and not for keys unknown here.
  if (format != kObjectTreeFormatVersion) at.Key("format").Fail("is " + std::to_string(format) + "; this build reads 1");
  return root;
}

// Runs a check that reports by throwing and turns the exception into a failed Status with the same
// text. Standard exceptions other than shape errors are converted as well.
template <class Body>
Status Checked(Body body) {
  try {
    body();
    return Status::Ok();
  } catch (const json::JsonShapeError& error) {
    return Status::Failure(error.what());
  } catch (const std::exception& error) {
    return Status::Failure(error.what());
  }
}

}  // namespace

Status CheckTemplateJson(std::string_view text, std::string_view source, const ComponentFieldsChecks& checks) {
  return Checked([&] {
    nlohmann::json document = ParseTree(text, source);
    json::Location at(source);
    json::RejectUnknownKeys(document, {"format", "root"}, at);
    const nlohmann::json* root = json::FindObject(document, "root", at);
    if (root == nullptr) at.Key("root").Fail("is missing");
    TreeCheck tree{checks, {}, {}};
    // The root starts at the empty path, so a child "a" is found as "a" and its child "b" as
    // "a/b".
    CheckObject(*root, "", at.Key("root"), tree);
    CheckReferences(tree.paths, tree.references, source);
  });
}

Status CheckSceneJson(std::string_view text, std::string_view source, const ComponentFieldsChecks& checks) {
  return Checked([&] {
    nlohmann::json document = ParseTree(text, source);
    json::Location at(source);
    json::RejectUnknownKeys(document, {"format", "objects"}, at);
    const nlohmann::json* objects = json::FindArray(document, "objects", at);
    if (objects == nullptr) at.Key("objects").Fail("is missing");
    // One TreeCheck serves all top-level objects, so a reference may lead from one tree into
    // another.
    TreeCheck tree{checks, {}, {}};
    json::Location list = at.Key("objects");
    for (std::size_t i = 0; i < objects->size(); ++i) {
      const nlohmann::json& object = (*objects)[i];
      std::string name =
          object.is_object() && object.contains("name") && object["name"].is_string() ? object["name"].get<std::string>() : std::string();
      // The path starts with the object's own name: "b" below a top-level "a" becomes "a/b".
      CheckObject(object, name, list.Index(i), tree);
    }
    CheckReferences(tree.paths, tree.references, source);
  });
}

}  // namespace tilehaven
