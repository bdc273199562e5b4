// CharacterController::Move: sweep, stop short of the hit, slide along it, a few times over.
#include "platform/physics/character_controller.h"

#include <cmath>
#include <numbers>

#include "platform/engine.h"
#include "platform/physics/physics_settings.h"
#include "platform/physics/physics_world_3d.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

// Enough for a corner: the motion, a slide along one wall, then along the other.
constexpr int kSlides = 3;

float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vector3 v) { return std::sqrt(Dot(v, v)); }

CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return static_cast<CollisionFlags>(static_cast<int>(a) | static_cast<int>(b));
}

}  // namespace

CollisionFlags CharacterController::Move(Vector3 motion) {
  PhysicsWorld3D& world = PhysicsWorld3D::Current();
  Transform& moved = transform();
  Vector3 start = moved.position();
  // A unit normal's y is the cosine of the surface's angle from level, so the loop compares
  // cosines; 45 degrees gives about 0.707.
  float groundCosine = std::cos(slopeLimit * std::numbers::pi_v<float> / 180);
  CollisionFlags flags = CollisionFlags::None;
  Vector3 remaining = motion;
  // The floor on the length also keeps the divisions by `length` below away from zero.
  for (int slide = 0; slide < kSlides && Length(remaining) > 1e-6f; ++slide) {
    std::optional<SweepHit> hit = world.Sweep(*this, remaining);
    if (!hit) {
      moved.localPosition = moved.localPosition + remaining;
      break;
    }
    float length = Length(remaining);
    // With a motion of 1, a hit at fraction 0.5 and a skin of 0.01, this moves 0.49 and leaves
    // 0.51 to slide. When the hit is nearer than the skin, the clamp keeps the capsule from moving
    // backwards.
    float free = std::max(0.0f, hit->fraction * length - skinWidth);
    moved.localPosition = moved.localPosition + remaining * (free / length);
    if (hit->normal.y >= groundCosine) {
      flags = flags | CollisionFlags::Below;
    } else if (hit->normal.y <= -groundCosine) {
      flags = flags | CollisionFlags::Above;
    } else {
      flags = flags | CollisionFlags::Sides;
    }
    // What is left, less its part into the surface.
    Vector3 left = remaining * (1 - free / length);
    // Dropping the part along the normal keeps the next sweep from running into the same surface:
    // (1, -1, 0) left over on flat ground becomes (1, 0, 0).
    remaining = left - hit->normal * Dot(left, hit->normal);
  }
  collisionFlags_ = flags;
  double deltaTime = Engine::Current().time().deltaTime;
  // Measured from the positions, so a blocked move reports what was covered, not what was asked
  // for.
  velocity_ = deltaTime > 0 ? (moved.position() - start) * static_cast<float>(1 / deltaTime) : Vector3{};
  return flags;
}

bool CharacterController::SimpleMove(Vector3 speed) {
  auto deltaTime = static_cast<float>(Engine::Current().time().deltaTime);
  // isGrounded still answers for the previous Move here, since the Move below replaces the flags.
  // speed.y is not used.
  fallSpeed_ = isGrounded() ? 0 : fallSpeed_ + Physics::gravity.y * deltaTime;
  Move(Vector3{speed.x, fallSpeed_, speed.z} * deltaTime);
  return isGrounded();
}

}  // namespace tilehaven
