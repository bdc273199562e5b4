// Rigidbody2D: makes its object a body of the 2D physics world, with the 2D colliders of the
// same object as its shapes. Its settings are read when it joins the world (when enabled).
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/vector3.h"

namespace tilehaven {

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };

class Rigidbody2D : public Component {
 public:
  std::string typeName() const override { return "Rigidbody2D"; }

  RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
  float mass = 1;
  float gravityScale = 1;

  // The body's linear velocity; zero while it is not in the world.
  Vector2 velocity() const;
  void SetVelocity(Vector2 velocity);

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace tilehaven
