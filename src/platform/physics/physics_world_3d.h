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

#include "platform/vector3.h"

namespace tilehaven {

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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tilehaven
