// CharacterController: an upright capsule moved by script, not by forces. Move sweeps the
// capsule through the 3D world and slides along what it hits; it never pushes and is never
// pushed. It is a Collider (a static shape of its own that follows its transform), so others
// touch it and queries find it.
#pragma once

#include <string>

#include "platform/physics/collider.h"

namespace tilehaven {

// Which sides of the capsule the last Move touched something on (bits).
enum class CollisionFlags { None = 0, Sides = 1, Above = 2, Below = 4 };

class CharacterController : public Collider {
 public:
  std::string typeName() const override { return "CharacterController"; }

  float radius = 0.5f;
  float height = 2;
  // Surfaces steeper than this many degrees count as sides, not as ground.
  float slopeLimit = 45;
  // Kept off what it touches, so the next sweep starts free.
  float skinWidth = 0.01f;

  // Moves by `motion` (world units), stopping at and sliding along solid colliders; triggers
  // are passed through. The transform ends where the capsule could go.
  CollisionFlags Move(Vector3 motion);
  // Move by speed * deltaTime plus gravity since the controller was last grounded.
  bool SimpleMove(Vector3 speed);

  bool isGrounded() const { return (static_cast<int>(collisionFlags_) & static_cast<int>(CollisionFlags::Below)) != 0; }
  CollisionFlags collisionFlags() const { return collisionFlags_; }
  // The velocity of the last Move: its distance over the frame's delta time.
  Vector3 velocity() const { return velocity_; }

 private:
  CollisionFlags collisionFlags_ = CollisionFlags::None;
  Vector3 velocity_;
  float fallSpeed_ = 0;
};

}  // namespace tilehaven
