// The transform every scene object has: local placement and the parent/children hierarchy.
#pragma once

#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/vector3.h"

namespace tilehaven {

class Transform : public Component {
 public:
  std::string typeName() const override { return "Transform"; }

  Transform* parent() const { return parent_; }
  // Re-parents under `parent` (nullptr: a root object), appended as the last child.
  void SetParent(Transform* parent);
  Transform* root();

  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling() { SetSiblingIndex(childCount() - 1); }
  void SetAsFirstSibling() { SetSiblingIndex(0); }

  // A direct child by name, or a descendant by a path of names joined with '/'.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& ancestor) const;
  // "Root/Child/Leaf": the names from the root down to this object.
  std::string path() const;

  Vector3 localPosition;
  Vector3 localEulerAngles;
  Vector3 localScale{1, 1, 1};
  Vector3 position() const;

 private:
  friend class SceneObject;
  friend class Engine;
  friend class ComponentLifecycle;
  void DetachFromParent();

  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace tilehaven
