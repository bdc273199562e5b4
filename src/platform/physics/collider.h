// 3D colliders: the shapes of the 3D physics world. A solid collider is part of the Rigidbody
// of its own object, or else a static shape of its own; a trigger is always a shape of its own
// that moves with its object. Shape settings are read when the collider joins the world (when
// enabled); positions are the object's, plus `center`.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/vector3.h"

namespace tilehaven {

class Rigidbody;

class Collider : public Component {
 public:
  std::string typeName() const override { return "Collider"; }

  bool isTrigger = false;
  Vector3 center;

  // The enabled Rigidbody of the same object, or none (a static collider).
  Rigidbody* attachedRigidbody() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class BoxCollider : public Collider {
 public:
  std::string typeName() const override { return "BoxCollider"; }
  Vector3 size{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  std::string typeName() const override { return "SphereCollider"; }
  float radius = 0.5f;
};

// `height` is the whole length, round ends included; `direction` 0, 1, 2: along x, y, z.
class CapsuleCollider : public Collider {
 public:
  std::string typeName() const override { return "CapsuleCollider"; }
  float radius = 0.5f;
  float height = 2;
  int direction = 1;
};

// A shape given by its mesh: `vertices` and `triangles` (three 0-based vertex indices each).
// A convex collider is the hull of the vertices; a non-convex one is the triangle surface
// itself, which only static and kinematic shapes can be (on a dynamic body it is its hull).
class MeshCollider : public Collider {
 public:
  std::string typeName() const override { return "MeshCollider"; }
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  bool convex = false;
};

}  // namespace tilehaven
