// The 2D physics world of the engine (Box2D), stepped in every fixed step after FixedUpdate.
//
// Rigidbody2D and Collider2D components join it when enabled and leave it when disabled. Each
// step: bodies whose transform was moved by anyone else take that pose (position, z rotation
// in degrees), the world steps, dynamic bodies write their pose back into their transforms,
// then the contact events of the step are delivered (contact_tracker.h). Box2D's rule holds:
// a pair touches only when at least one of its bodies is dynamic, triggers included.
#pragma once

#include <memory>
#include <vector>

#include "platform/physics/physics_queries.h"
#include "platform/vector3.h"

namespace tilehaven {

class Collider2D;
class Rigidbody2D;

class PhysicsWorld2D {
 public:
  // The world of the current engine, made on first use.
  static PhysicsWorld2D& Current();

  PhysicsWorld2D();
  ~PhysicsWorld2D();
  PhysicsWorld2D(const PhysicsWorld2D&) = delete;
  PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;

  void Add(Rigidbody2D& body);
  void Remove(Rigidbody2D& body);
  void Add(Collider2D& collider);
  void Remove(Collider2D& collider);
  bool Contains(const Rigidbody2D& body) const;

  Vector2 Velocity(const Rigidbody2D& body) const;
  void SetVelocity(Rigidbody2D& body, Vector2 velocity);

  void Step(float deltaTime);

  // Queries (physics_queries.h): the hits along a ray, nearest first (only the nearest unless
  // `all`); the colliders containing a point, or overlapping a circle or a box of that size
  // turned by `degrees`.
  std::vector<RaycastHit2D> Raycast(Vector2 origin, Vector2 direction, float distance, bool all);
  std::vector<Collider2D*> OverlapPoint(Vector2 point);
  std::vector<Collider2D*> OverlapCircle(Vector2 center, float radius);
  std::vector<Collider2D*> OverlapBox(Vector2 center, Vector2 size, float degrees);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tilehaven
