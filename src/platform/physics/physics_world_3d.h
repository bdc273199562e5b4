// The 3D physics world of the engine (Bullet), stepped in every fixed step after FixedUpdate.
//
// Rigidbody and Collider components join it when enabled and leave it when disabled. Each
// step: bodies whose transform was moved by anyone else take that pose (position, and the
// rotation of localEulerAngles in degrees, R = Rz * Ry * Rx), the world steps, dynamic bodies
// write their pose back into their transforms, then the contact events of the step are
// delivered (contact_tracker.h). As in 2D, a pair touches only when at least one of its
// bodies is dynamic, triggers included; shapes closer than 1 cm count as touching.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/physics/physics_queries.h"
#include "platform/vector3.h"

namespace tilehaven {

class CharacterController;
class Collider;
class Rigidbody;

class PhysicsWorld3D {
 public:
  // The world of the current engine, made on first use.
  static PhysicsWorld3D& Current();

  PhysicsWorld3D();
  ~PhysicsWorld3D();
  PhysicsWorld3D(const PhysicsWorld3D&) = delete;
  PhysicsWorld3D& operator=(const PhysicsWorld3D&) = delete;

  void Add(Rigidbody& body);
  void Remove(Rigidbody& body);
  void Add(Collider& collider);
  void Remove(Collider& collider);
  bool Contains(const Rigidbody& body) const;

  Vector3 Velocity(const Rigidbody& body) const;
  void SetVelocity(Rigidbody& body, Vector3 velocity);

  void Step(float deltaTime);

  // Queries (physics_queries.h). `direction` need not be of unit length; a zero one hits nothing.
  // The hits along a ray, nearest first (only the nearest unless `all`).
  std::vector<RaycastHit> Raycast(Vector3 origin, Vector3 direction, float maxDistance, bool all);
  std::vector<Collider*> OverlapSphere(Vector3 center, float radius);
  // A box of those half extents, turned by `degrees` as transforms turn.
  std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents, Vector3 degrees);
  // The controller's capsule swept by `motion` from where it is: the first solid collider of
  // another object in the way, if any.
  std::optional<SweepHit> Sweep(const CharacterController& controller, Vector3 motion);

  struct Impl;  // named by the query helpers of the .cpp

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tilehaven
