// Builds scene objects from object trees: instances of templates and the contents of scenes.
//
// Building goes in three steps, so that components wake up complete, as an engine's
// instantiation does:
//   1. every object of the tree is created inactive, with its name, layer, own active flag and
//      the fields of its "Transform" entry (localPosition, localEulerAngles, localScale);
//   2. the component hook adds the other components; it sees the whole tree, so references
//      between objects (paths relative to the root) can be resolved;
//   3. each root takes its active flag from the tree, which runs Awake and OnEnable.
// Without a hook, components other than "Transform" are not created; a warning says so once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/object_tree_format.h"

namespace tilehaven {

class SceneObject;
class Transform;

class BuiltTree {
 public:
  struct Entry {
    const ObjectNode* node;
    SceneObject* object;
    std::string path;  // names from the root; "" for a template's root, a top-level name first in a scene
  };

  // Parents before children, siblings in order.
  const std::vector<Entry>& entries() const { return entries_; }
  // The first object at that path (a repeated sibling name resolves to the first), or nullptr.
  SceneObject* Find(std::string_view path) const;
  bool isScene() const { return isScene_; }

 private:
  friend class ObjectTreeBuilder;
  std::vector<Entry> entries_;
  bool isScene_ = false;
};

class ObjectTreeBuilder {
 public:
  // Adds the components of every entry (step 2). The component factory installs it.
  using ComponentHook = std::function<void(const BuiltTree&)>;
  static void SetComponentHook(ComponentHook hook);
  static bool hasComponentHook();

  // A copy of a template's tree under `parent` (a root object when null); the root is named
  // `rootName`. An exception from the hook destroys what was built and goes on to the caller.
  static SceneObject& Instantiate(const ObjectNode& root, Transform* parent, const std::string& rootName);
  // The top-level objects of a scene, created in the scene that is loading (or the active one).
  static std::vector<SceneObject*> BuildScene(const std::vector<ObjectNode>& objects);
};

}  // namespace tilehaven
