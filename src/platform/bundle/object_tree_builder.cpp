// Building object trees into scene objects.
#include "platform/bundle/object_tree_builder.h"

#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "platform/console_log.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

// Turns object nodes into live scene objects. BuildObject creates a tree recursively, holding its
// root inactive, and records one entry per object; Finish then hands all entries to the component
// hook and activates the roots last. The hook and the warning flag live in one process-wide state,
// so the hook must be installed before the first build that needs its components. Entries point
// into the caller's nodes, which therefore have to outlive the build.
constexpr std::string_view kTransform = "Transform";

struct BuilderState {
  ObjectTreeBuilder::ComponentHook hook;
  bool warnedWithoutHook = false;
};

// A function-local static is created on first use, so the reset callback and early callers do not
// depend on the initialisation order of globals.
BuilderState& State() {
  static BuilderState state;
  return state;
}

// The comma expression runs the registration during static initialisation. A process reset then
// drops the hook and lets the warning appear again.
const bool registered = (RegisterProcessReset([] { State() = BuilderState{}; }), true);

std::string Join(const std::string& parent, const std::string& name) { return parent.empty() ? name : parent + "/" + name; }

// Reads [x, y] or [x, y, z]; a missing z keeps the current one.
bool ReadVector(const nlohmann::json& value, Vector3& out) {
  if (!value.is_array() || value.size() < 2 || value.size() > 3) return false;
  // All items are checked before the first write, so a bad vector such as [1, "a"] leaves the
  // target untouched rather than half changed.
  for (const auto& item : value) {
    if (!item.is_number()) return false;
  }
  out.x = value[0].get<float>();
  out.y = value[1].get<float>();
  if (value.size() == 3) out.z = value[2].get<float>();
  return true;
}

void ApplyTransform(const ComponentNode& component, Transform& transform, const std::string& path) {
  // With exceptions turned off, text that does not parse yields a discarded value, which is no
  // object, so the transform stays as created.
  nlohmann::json fields = nlohmann::json::parse(component.fieldsJson, nullptr, false);
  if (!fields.is_object()) return;
  std::pair<const char*, Vector3*> targets[] = {
      {"localPosition", &transform.localPosition}, {"localEulerAngles", &transform.localEulerAngles}, {"localScale", &transform.localScale}};
  for (auto& [key, target] : targets) {
    auto value = fields.find(key);
    // A null counts as absent and gives no warning.
    if (value == fields.end() || value->is_null()) continue;
    // With a current scale of (1, 1, 1), the value [2, 3] gives (2, 3, 1).
    if (!ReadVector(*value, *target)) {
      ConsoleLog::Warning("object \"" + path + "\": Transform field " + key + " should be [x, y] or [x, y, z]; it is left as it was");
    }
  }
}

SceneObject& BuildObject(const ObjectNode& node, Transform* parent, const std::string& name, const std::string& path,
                         std::vector<BuiltTree::Entry>& entries) {
  SceneObject& object = SceneObject::Create(name, parent);
  // A root waits inactive until its components are in place; below it, objects take their own
  // flag at once (nothing wakes under an inactive root).
  object.SetActive(parent != nullptr && node.active);
  object.SetLayer(node.layer);
  for (const ComponentNode& component : node.components) {
    if (component.type == kTransform) ApplyTransform(component, object.transform(), path);
  }
  // Recorded before the children are visited, which puts parents ahead of children and siblings in
  // their listed order; Find relies on this to return the first match.
  entries.push_back({&node, &object, path});
  for (const ObjectNode& child : node.children) {
    BuildObject(child, &object.transform(), child.name, Join(path, child.name), entries);
  }
  return object;
}

void WarnOnceWithoutHook(const BuiltTree& tree) {
  BuilderState& state = State();
  if (state.hook || state.warnedWithoutHook) return;
  std::set<std::string> types;
  for (const BuiltTree::Entry& entry : tree.entries()) {
    for (const ComponentNode& component : entry.node->components) {
      if (component.type != kTransform) types.insert(component.type);
    }
  }
  // Returns without setting the flag, so a tree that holds nothing but Transform entries does not
  // use up the single warning.
  if (types.empty()) return;
  std::string list;
  for (const std::string& type : types) list += (list.empty() ? "" : ", ") + type;
  state.warnedWithoutHook = true;
  ConsoleLog::Warning("no component factory is installed, so components of templates and scenes are not created (first seen: " + list +
                      "); this warning is shown once");
}

// Steps 2 and 3; on an exception the roots are destroyed and it goes on.
void Finish(const BuiltTree& tree, const std::vector<std::pair<SceneObject*, bool>>& roots) {
  try {
    // The hook runs while the roots are still inactive, so components it adds wake only once the
    // whole tree has theirs.
    if (State().hook) State().hook(tree);
    WarnOnceWithoutHook(tree);
    for (auto [root, active] : roots) root->SetActive(active);
  } catch (...) {
    for (auto [root, active] : roots) {
      // The hook or a waking component may already have destroyed a root, so each is asked first.
      if (!root->destroyed()) DestroyImmediate(*root);
    }
    throw;
  }
}

}  // namespace

SceneObject* BuiltTree::Find(std::string_view path) const {
  for (const Entry& entry : entries_) {
    if (entry.path == path) return entry.object;
  }
  return nullptr;
}

void ObjectTreeBuilder::SetComponentHook(ComponentHook hook) {
  (void)registered;
  State().hook = std::move(hook);
}

bool ObjectTreeBuilder::hasComponentHook() { return static_cast<bool>(State().hook); }

SceneObject& ObjectTreeBuilder::Instantiate(const ObjectNode& root, Transform* parent, const std::string& rootName) {
  BuiltTree tree;
  // Built without a parent even when one is given: BuildObject would otherwise apply the root's
  // own flag at once. The path is "" whatever rootName is, which keeps references independent of
  // the instance's name.
  SceneObject& object = BuildObject(root, nullptr, rootName, "", tree.entries_);
  if (parent != nullptr) object.transform().SetParent(parent);
  Finish(tree, {{&object, root.active}});
  return object;
}

std::vector<SceneObject*> ObjectTreeBuilder::BuildScene(const std::vector<ObjectNode>& objects) {
  BuiltTree tree;
  tree.isScene_ = true;
  std::vector<std::pair<SceneObject*, bool>> roots;
  std::vector<SceneObject*> result;
  for (const ObjectNode& node : objects) {
    SceneObject& object = BuildObject(node, nullptr, node.name, node.name, tree.entries_);
    roots.emplace_back(&object, node.active);
    result.push_back(&object);
  }
  // Runs after every top-level tree exists, so the hook can resolve references from one to
  // another.
  Finish(tree, roots);
  return result;
}

}  // namespace tilehaven
