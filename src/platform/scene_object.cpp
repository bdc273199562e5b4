// Scene objects, transforms and the component base: hierarchy, activation, destroy requests.
#include "platform/scene_object.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/engine.h"
#include "platform/engine_impl.h"
#include "platform/scene_manager.h"

namespace tilehaven {

// ---- SceneObject ------------------------------------------------------------------------

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}
SceneObject::~SceneObject() = default;

// The engine's object list shares ownership, which is why a plain reference can be returned. The
// transform is attached while the object is still a root; a parent is set last, and SetParent then
// moves the object to the parent's scene and deactivates it if the parent is inactive.
SceneObject& SceneObject::Create(std::string name, Transform* parent) {
  Engine& engine = Engine::Current();
  std::shared_ptr<SceneObject> object(new SceneObject(std::move(name)));
  object->sceneHandle_ = engine.scenes().sceneForNewObjects();
  engine.internals().objects.push_back(object);
  auto transform = std::make_shared<Transform>();
  // Must be set before Attach, whose activity check starts its walk from this pointer.
  object->transform_ = transform.get();
  object->Attach(std::move(transform));
  if (parent != nullptr) object->transform_->SetParent(parent);
  return *object;
}

bool SceneObject::activeInHierarchy() const {
  for (const Transform* at = transform_; at != nullptr; at = at->parent()) {
    if (!at->sceneObject().activeSelf_) return false;
  }
  return true;
}

// Lifecycle calls follow the effective state, not the flag. Under an inactive parent only the flag
// changes, and it takes effect once the ancestors are active.
void SceneObject::SetActive(bool active) {
  if (active == activeSelf_ || destroyed_) return;
  bool wasActive = activeInHierarchy();
  activeSelf_ = active;
  bool nowActive = activeInHierarchy();
  if (!wasActive && nowActive) ComponentLifecycle::ActivateSubtree(*this);
  if (wasActive && !nowActive) ComponentLifecycle::DeactivateSubtree(*this);
}

// The mark goes on the root because scene unloading tests only roots; the whole tree of this
// object is therefore kept.
void SceneObject::KeepAcrossSceneChanges() {
  SceneObject& root = transform_->root()->sceneObject();
  root.keptAcrossScenes_ = true;
}

// Asks the current root, so the answer can change when the object is moved under another parent.
bool SceneObject::keptAcrossSceneChanges() const { return const_cast<Transform*>(transform_)->root()->sceneObject().keptAcrossScenes_; }

Component& SceneObject::AddComponent(std::shared_ptr<Component> component) {
  Component& result = *component;
  Attach(std::move(component));
  return result;
}

// On an inactive object the component is only stored, with no Awake or Enable from here.
void SceneObject::Attach(std::shared_ptr<Component> component) {
  if (destroyed_) throw std::logic_error("AddComponent on destroyed object \"" + name_ + "\"");
  if (component->object_ != nullptr) throw std::logic_error("component is already attached to an object");
  component->object_ = this;
  Component& c = *component;
  components_.push_back(std::move(component));
  if (activeInHierarchy()) {
    ComponentLifecycle::Awake(c);
    // Awake runs component code that may deactivate the object or destroy the component, so both
    // are checked again before enabling.
    if (activeInHierarchy() && !c.destroyed()) ComponentLifecycle::Enable(c);
  }
}

void Destroy(SceneObject& object) {
  if (object.destroyed()) return;
  object.destroyPending_ = true;
  // The queue holds a weak reference, so a waiting request does not keep the object alive.
  Engine::Current().internals().pendingObjectDestroys.push_back(object.weak_from_this());
}

void Destroy(Component& component) {
  // The object holds a raw pointer to its transform and uses it for each activity check, so the
  // transform may only go together with the object.
  if (dynamic_cast<Transform*>(&component) != nullptr) {
    throw std::logic_error("a Transform cannot be destroyed on its own; destroy its object");
  }
  if (component.destroyed()) return;
  component.destroyPending_ = true;
  Engine::Current().internals().pendingComponentDestroys.push_back(component.weak_from_this());
}

void DestroyImmediate(SceneObject& object) { ComponentLifecycle::DestroyObjectNow(object); }

void DestroyImmediate(Component& component) {
  if (dynamic_cast<Transform*>(&component) != nullptr) {
    throw std::logic_error("a Transform cannot be destroyed on its own; destroy its object");
  }
  ComponentLifecycle::DestroyComponentNow(component);
}

// ---- Component --------------------------------------------------------------------------

Transform& Component::transform() const { return object_->transform(); }
const std::string& Component::name() const { return object_->name(); }

void Component::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Without an object, or under an inactive one, the new flag is stored and no lifecycle call is
  // made.
  if (object_ == nullptr || destroyed() || !object_->activeInHierarchy()) return;
  if (enabled) {
    ComponentLifecycle::Awake(*this);
    ComponentLifecycle::Enable(*this);
  } else {
    ComponentLifecycle::Disable(*this);
  }
}

// Does not read the enabled flag: enabling a component on an inactive object does not by itself
// make this true.
bool Component::isActiveAndEnabled() const { return enableNotified_ && !destroyed(); }

// ---- Transform --------------------------------------------------------------------------

void Transform::DetachFromParent() {
  // Changes the links only; SetParent compares activity before and after and makes the lifecycle
  // calls.
  if (parent_ == nullptr) return;
  std::erase(parent_->children_, this);
  parent_ = nullptr;
}

void Transform::SetParent(Transform* parent) {
  if (parent == parent_) return;
  // The cycle check comes before any change, so a throw leaves the hierarchy as it was.
  for (Transform* at = parent; at != nullptr; at = at->parent_) {
    if (at == this) throw std::logic_error("SetParent would make \"" + name() + "\" its own ancestor");
  }
  SceneObject& object = sceneObject();
  bool wasActive = object.activeInHierarchy();
  DetachFromParent();
  if (parent != nullptr) {
    parent_ = parent;
    parent->children_.push_back(this);
    // Moving to no parent skips this, so the object then keeps the scene it was in.
    object.sceneHandle_ = parent->sceneObject().sceneHandle_;
  }
  // Compared once the new links are in place: a move between two active parents makes no lifecycle
  // call, although the object was briefly detached.
  bool nowActive = object.activeInHierarchy();
  if (!wasActive && nowActive) ComponentLifecycle::ActivateSubtree(object);
  if (wasActive && !nowActive) ComponentLifecycle::DeactivateSubtree(object);
}

Transform* Transform::root() {
  Transform* at = this;
  while (at->parent_ != nullptr) at = at->parent_;
  return at;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    throw std::out_of_range("child index " + std::to_string(index) + " out of range for \"" + name() + "\"");
  }
  return children_[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  if (parent_ == nullptr) return 0;
  auto at = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(at - parent_->children_.begin());
}

// The index counts positions after this transform is taken out. With A, B, C, D, moving A to 2
// gives B, C, A, D; an index of 9 is clamped to 3, the end. A root has no sibling list and is left
// alone.
void Transform::SetSiblingIndex(int index) {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  std::erase(siblings, this);
  index = std::clamp(index, 0, static_cast<int>(siblings.size()));
  siblings.insert(siblings.begin() + index, this);
}

// Walks down one name at a time: "Body/Arm" gives the part "Body" and leaves "Arm". Empty parts
// are skipped, so "/Body//Arm" finds the same child.
Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty() && at != nullptr) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const Transform* next = nullptr;
    // The first child of that name is taken for good; if it lacks the rest of the path, a later
    // sibling of the same name is not tried.
    for (Transform* child : at->children_) {
      if (child->name() == part) {
        next = child;
        break;
      }
    }
    at = next;
  }
  // Still being at the start means the path held no names, which counts as not found.
  return const_cast<Transform*>(at == this ? nullptr : at);
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* at = this; at != nullptr; at = at->parent_) {
    if (at == &ancestor) return true;
  }
  return false;
}

std::string Transform::path() const {
  std::string result = name();
  for (const Transform* at = parent_; at != nullptr; at = at->parent_) result = at->name() + "/" + result;
  return result;
}

// Sums the local positions up to the root: (1, 0, 0) under a root at (2, 3, 0) gives (3, 3, 0).
Vector3 Transform::position() const {
  Vector3 result = localPosition;
  for (const Transform* at = parent_; at != nullptr; at = at->parent_) result = result + at->localPosition;
  return result;
}

}  // namespace tilehaven
