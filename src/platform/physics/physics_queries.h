// What the physics worlds answer between steps: rays and overlap tests.
//
// Queries see every collider in its world (triggers included) where its transform is now, not
// where the last step left it: the world takes the moved poses first. Shapes closer than the
// world's touching distance (1 cm in 3D) count as overlapping, as they count as touching.
#pragma once

#include <limits>
#include <vector>

#include "platform/handle.h"
#include "platform/vector3.h"

namespace tilehaven {

class Component;

struct Ray {
  Vector3 origin;
  Vector3 direction;
};

inline constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

struct RaycastHit {
  Handle<Component> collider;  // a Collider
  Vector3 point;
  Vector3 normal;  // of the surface hit, towards the ray's origin
  float distance = 0;
};

struct RaycastHit2D {
  Handle<Component> collider;  // a Collider2D
  Vector2 point;
  Vector2 normal;
  float distance = 0;
  float fraction = 0;  // of the distance asked for
};

// The swept capsule of a character controller hitting something.
struct SweepHit {
  float fraction = 1;  // of the motion, before the hit
  Vector3 normal;
};

}  // namespace tilehaven
