// 2D colliders: the shapes of the 2D physics world. A collider belongs to the Rigidbody2D of
// its own object, or else to a static body of its own. Shape settings are read when the
// collider joins the world (when enabled); positions are the object's, plus `offset`.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ui/polygon_area.h"
#include "platform/vector3.h"

namespace tilehaven {

class Rigidbody2D;

class Collider2D : public Component {
 public:
  std::string typeName() const override { return "Collider2D"; }

  bool isTrigger = false;
  Vector2 offset;

  // The enabled Rigidbody2D of the same object, or none (a static collider).
  Rigidbody2D* attachedRigidbody() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class BoxCollider2D : public Collider2D {
 public:
  std::string typeName() const override { return "BoxCollider2D"; }
  Vector2 size{1, 1};
};

class CircleCollider2D : public Collider2D {
 public:
  std::string typeName() const override { return "CircleCollider2D"; }
  float radius = 0.5f;
};

// A convex polygon of 3 to 8 points, in order; other point lists give no shape (a console error).
// Also the shape UI hit tests ask about (UIPolygon).
class PolygonCollider2D : public Collider2D, public PolygonArea {
 public:
  std::string typeName() const override { return "PolygonCollider2D"; }
  std::vector<Vector2> polygonPoints() const override { return points; }
  Vector2 polygonOffset() const override { return offset; }
  std::vector<Vector2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

enum class CapsuleDirection2D { Vertical = 0, Horizontal = 1 };

// A box with round ends: `size` is the whole extent, the ends' radius half the smaller side.
class CapsuleCollider2D : public Collider2D {
 public:
  std::string typeName() const override { return "CapsuleCollider2D"; }
  Vector2 size{0.5f, 1};
  CapsuleDirection2D direction = CapsuleDirection2D::Vertical;
};

}  // namespace tilehaven
