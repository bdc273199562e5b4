// The physics components: joining and leaving their world, and what they read from it.
#include "platform/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/collider_2d.h"
#include "platform/physics/physics_world_2d.h"
#include "platform/physics/physics_world_3d.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

template <class Body>
Body* EnabledBodyOf(const SceneObject& object) {
  // The first enabled body wins when there are several, and null means none. Enabled does not yet
  // mean in the world, so the 2D world looks the result up among its own bodies before using it.
  for (Body* body : object.GetComponents<Body>()) {
    if (body->enabled()) return body;
  }
  return nullptr;
}

}  // namespace

// Joining reads the body's settings and moves the object's colliders that are already in the world
// onto the new body.
void Rigidbody2D::OnEnable() { PhysicsWorld2D::Current().Add(*this); }
void Rigidbody2D::OnDisable() { PhysicsWorld2D::Current().Remove(*this); }
Vector2 Rigidbody2D::velocity() const { return PhysicsWorld2D::Current().Velocity(*this); }
// Reaches only a body that is in the world: at other times the 2D world drops the value, and
// velocity() gives zero.
void Rigidbody2D::SetVelocity(Vector2 velocity) { PhysicsWorld2D::Current().SetVelocity(*this, velocity); }

Rigidbody2D* Collider2D::attachedRigidbody() const { return EnabledBodyOf<Rigidbody2D>(sceneObject()); }
void Collider2D::OnEnable() { PhysicsWorld2D::Current().Add(*this); }
void Collider2D::OnDisable() { PhysicsWorld2D::Current().Remove(*this); }

void Rigidbody::OnEnable() { PhysicsWorld3D::Current().Add(*this); }
void Rigidbody::OnDisable() { PhysicsWorld3D::Current().Remove(*this); }
Vector3 Rigidbody::velocity() const { return PhysicsWorld3D::Current().Velocity(*this); }
void Rigidbody::SetVelocity(Vector3 velocity) { PhysicsWorld3D::Current().SetVelocity(*this, velocity); }

Rigidbody* Collider::attachedRigidbody() const { return EnabledBodyOf<Rigidbody>(sceneObject()); }
// Derived colliders, CharacterController among them, join through this one method unless they
// override it.
void Collider::OnEnable() { PhysicsWorld3D::Current().Add(*this); }
void Collider::OnDisable() { PhysicsWorld3D::Current().Remove(*this); }

}  // namespace tilehaven
