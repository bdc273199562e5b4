// Rigidbody: makes its object a body of the 3D physics world, with the solid 3D colliders of
// the same object as its shape. Its settings are read when it joins the world (when enabled).
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/vector3.h"

namespace tilehaven {

class Rigidbody : public Component {
 public:
  std::string typeName() const override { return "Rigidbody"; }

  float mass = 1;
  bool useGravity = true;
  // Moved only by its transform; pushes dynamic bodies, is never pushed.
  bool isKinematic = false;

  // The body's linear velocity; zero while it is not in the world.
  Vector3 velocity() const;
  void SetVelocity(Vector3 velocity);

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace tilehaven
