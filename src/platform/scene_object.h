// Scene objects: named, activatable nodes of the scene graph that carry components.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/transform.h"

namespace tilehaven {

class SceneObject : public std::enable_shared_from_this<SceneObject> {
 public:
  // Creates an active object in the active scene (under `parent` when given). The engine owns it.
  static SceneObject& Create(std::string name, Transform* parent = nullptr);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  std::string tag;

  Transform& transform() const { return *transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);

  // Survives scene loads in replace mode. Applies to the object's root, as engines do.
  void KeepAcrossSceneChanges();
  bool keptAcrossSceneChanges() const;
  int sceneHandle() const { return sceneHandle_; }

  // Destroy at the end of the current frame; destroyed() tells whether that was asked for.
  bool destroyed() const { return destroyPending_ || destroyed_; }
  bool gone() const { return destroyed_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    T& result = *component;
    Attach(std::move(component));
    return result;
  }
  // Adds a component made elsewhere (the component factory of templates).
  Component& AddComponent(std::shared_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (const auto& component : components_) {
      if (auto* match = dynamic_cast<T*>(component.get()); match != nullptr && !component->gone()) return match;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> result;
    for (const auto& component : components_) {
      if (auto* match = dynamic_cast<T*>(component.get()); match != nullptr && !component->gone()) result.push_back(match);
    }
    return result;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

  Handle<SceneObject> handle() { return Handle<SceneObject>(weak_from_this()); }

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  friend class ComponentLifecycle;
  friend void Destroy(SceneObject&);
  explicit SceneObject(std::string name);
  void Attach(std::shared_ptr<Component> component);

  std::string name_;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool destroyPending_ = false;
  bool destroyed_ = false;
  bool keptAcrossScenes_ = false;
  int sceneHandle_ = 0;
  Transform* transform_ = nullptr;
  std::vector<std::shared_ptr<Component>> components_;
};

// Destroy at the end of the current frame (as engines do) or at once.
void Destroy(SceneObject& object);
void Destroy(Component& component);
void DestroyImmediate(SceneObject& object);
void DestroyImmediate(Component& component);

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
  if (includeInactive || activeInHierarchy()) {
    if (T* own = GetComponent<T>()) return own;
  }
  for (Transform* child : transform_->children()) {
    if (T* found = child->sceneObject().GetComponentInChildren<T>(includeInactive)) return found;
  }
  return nullptr;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
  for (const Transform* at = transform_; at != nullptr; at = at->parent()) {
    if (T* found = at->sceneObject().GetComponent<T>()) return found;
  }
  return nullptr;
}

}  // namespace tilehaven
