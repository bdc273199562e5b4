// Engine physics for Lua: the 3D and 2D bodies and colliders, and the collision records that
// behaviours receive (gravity and the queries: engine_physics_queries.cpp).
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/collider_2d.h"
#include "platform/physics/contact.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {
namespace {

// The body and the concrete colliders are registered the first time a script names them or one
// of them reaches Lua; Engine.Collider is there from the start (behaviours' triggers get it).
void RegisterPhysics3D(lua_State* L) {
  // Registered at once, as the base that the lazily registered colliders name: it must exist by
  // the time one of their functions runs. Without Addable it serves scripts as a common type only;
  // they add one of the concrete colliders.
  Class<Collider>(L, "Engine.Collider")
      .Base<Component>()
      .Field("isTrigger", &Collider::isTrigger)
      .Field("center", &Collider::center)
      .ReadOnly("attachedRigidbody", &Collider::attachedRigidbody);
  // The function is kept until the name is first used. The typeid covers the other way in: a body
  // can reach a script through a collider's attachedRigidbody before the script has ever named
  // Engine.Rigidbody.
  RegisterLazily(
      L, "Engine.Rigidbody",
      [](lua_State* L) {
        // Velocity is written through SetVelocity, while mass, useGravity and isKinematic are set
        // directly as fields.
        Class<Rigidbody>(L, "Engine.Rigidbody")
            .Base<Component>()
            .Addable()
            .Field("mass", &Rigidbody::mass)
            .Field("useGravity", &Rigidbody::useGravity)
            .Field("isKinematic", &Rigidbody::isKinematic)
            .Property("velocity", &Rigidbody::velocity, &Rigidbody::SetVelocity);
      },
      &typeid(Rigidbody));
  // Each concrete collider has its own entry, so using one does not register the others. Center,
  // isTrigger and attachedRigidbody come from Engine.Collider and are not repeated.
  RegisterLazily(
      L, "Engine.BoxCollider",
      [](lua_State* L) { Class<BoxCollider>(L, "Engine.BoxCollider").Base<Collider>().Addable().Field("size", &BoxCollider::size); },
      &typeid(BoxCollider));
  RegisterLazily(
      L, "Engine.SphereCollider",
      [](lua_State* L) {
        Class<SphereCollider>(L, "Engine.SphereCollider").Base<Collider>().Addable().Field("radius", &SphereCollider::radius);
      },
      &typeid(SphereCollider));
  // The lambda captures nothing and takes the Lua state as its parameter, which hides the outer L;
  // it therefore works on the state passed in when it runs.
  RegisterLazily(
      L, "Engine.CapsuleCollider",
      [](lua_State* L) {
        Class<CapsuleCollider>(L, "Engine.CapsuleCollider")
            .Base<Collider>()
            .Addable()
            .Field("radius", &CapsuleCollider::radius)
            .Field("height", &CapsuleCollider::height)
            .Field("direction", &CapsuleCollider::direction);
      },
      &typeid(CapsuleCollider));
  RegisterLazily(
      L, "Engine.MeshCollider",
      [](lua_State* L) {
        Class<MeshCollider>(L, "Engine.MeshCollider")
            .Base<Collider>()
            .Addable()
            .Field("vertices", &MeshCollider::vertices)
            .Field("triangles", &MeshCollider::triangles)
            .Field("convex", &MeshCollider::convex);
      },
      &typeid(MeshCollider));
  RegisterLazily(
      L, "Engine.CharacterController",
      [](lua_State* L) {
        // Registered in the same step as the controller, because its collisionFlags member gives
        // values of this type.
        Enum<CollisionFlags>(L, "Engine.CollisionFlags")
            .Value("None", CollisionFlags::None)
            .Value("Sides", CollisionFlags::Sides)
            .Value("Above", CollisionFlags::Above)
            .Value("Below", CollisionFlags::Below);
        // The controller is a collider too, so it inherits the members of Engine.Collider. Whether
        // it is grounded, its collision flags and its velocity can only be read; a script moves it
        // with Move or SimpleMove.
        Class<CharacterController>(L, "Engine.CharacterController")
            .Base<Collider>()
            .Addable()
            .Field("radius", &CharacterController::radius)
            .Field("height", &CharacterController::height)
            .Field("slopeLimit", &CharacterController::slopeLimit)
            .Field("skinWidth", &CharacterController::skinWidth)
            .ReadOnly("isGrounded", &CharacterController::isGrounded)
            .ReadOnly("collisionFlags", &CharacterController::collisionFlags)
            .ReadOnly("velocity", &CharacterController::velocity)
            .Method("Move", &CharacterController::Move)
            .Method("SimpleMove", &CharacterController::SimpleMove);
      },
      &typeid(CharacterController));
}

// Registers the 2D types at once, unlike most of the 3D ones, so the order counts: Collider2D has
// to come before the four shapes that name it as their base.
void RegisterPhysics2D(lua_State* L) {
  Enum<RigidbodyType2D>(L, "Engine.RigidbodyType2D")
      .Value("Dynamic", RigidbodyType2D::Dynamic)
      .Value("Kinematic", RigidbodyType2D::Kinematic)
      .Value("Static", RigidbodyType2D::Static);
  // The body type is a field holding one of the enum values above, and velocity again goes through
  // its setter.
  Class<Rigidbody2D>(L, "Engine.Rigidbody2D")
      .Base<Component>()
      .Addable()
      .Field("bodyType", &Rigidbody2D::bodyType)
      .Field("mass", &Rigidbody2D::mass)
      .Field("gravityScale", &Rigidbody2D::gravityScale)
      .Property("velocity", &Rigidbody2D::velocity, &Rigidbody2D::SetVelocity);
  // The common base of the 2D shapes, without Addable, so scripts add one of the shapes below. It
  // is not related to Engine.Collider, and its displacement is called offset where the 3D base has
  // center.
  Class<Collider2D>(L, "Engine.Collider2D")
      .Base<Component>()
      .Field("isTrigger", &Collider2D::isTrigger)
      .Field("offset", &Collider2D::offset)
      .ReadOnly("attachedRigidbody", &Collider2D::attachedRigidbody);
  // These shapes add one field each to the base: a size, a radius or a list of points.
  Class<BoxCollider2D>(L, "Engine.BoxCollider2D").Base<Collider2D>().Addable().Field("size", &BoxCollider2D::size);
  Class<CircleCollider2D>(L, "Engine.CircleCollider2D").Base<Collider2D>().Addable().Field("radius", &CircleCollider2D::radius);
  Class<PolygonCollider2D>(L, "Engine.PolygonCollider2D").Base<Collider2D>().Addable().Field("points", &PolygonCollider2D::points);
  // Only the 2D capsule uses these values; no enum is registered for the direction of the 3D
  // capsule.
  Enum<CapsuleDirection2D>(L, "Engine.CapsuleDirection2D")
      .Value("Vertical", CapsuleDirection2D::Vertical)
      .Value("Horizontal", CapsuleDirection2D::Horizontal);
  Class<CapsuleCollider2D>(L, "Engine.CapsuleCollider2D")
      .Base<Collider2D>()
      .Addable()
      .Field("size", &CapsuleCollider2D::size)
      .Field("direction", &CapsuleCollider2D::direction);
}

// The record a collision function gets: the other side's collider, body and object, the
// contact points ({point, normal, separation}) and the relative velocity.
void RegisterCollisions(lua_State* L) {
  // All members are read-only, so a behaviour can inspect a collision but not change the record.
  // The object is not a stored member: it is worked out from the collider at each read.
  Class<Collision>(L, "Engine.Collision")
      .ReadOnly("collider", &Collision::collider)
      .ReadOnly("rigidbody", &Collision::rigidbody)
      .ReadOnly("gameObject",
                [](const Collision& collision) -> SceneObject* {
                  // The collider can be null here. sceneObject() returns a reference, so the
                  // pointer is tested before it is followed, and a script then gets no object
                  // instead of a crash.
                  Component* collider = collision.collider.get();
                  return collider != nullptr ? &collider->sceneObject() : nullptr;
                })
      .ReadOnly("contacts", &Collision::contacts)
      .ReadOnly("relativeVelocity", &Collision::relativeVelocity);
  // Adds no members of its own: a 2D collision is read through the members inherited from
  // Engine.Collision and differs for scripts only in its class.
  Class<Collision2D>(L, "Engine.Collision2D").Base<Collision>();
}

}  // namespace

// Registers the bodies and colliders before the collision records that refer to them.
// Engine.Component must already be registered, since Collider, Rigidbody2D and Collider2D name it
// as their base as soon as this runs.
void RegisterEnginePhysics(lua_State* L) {
  RegisterPhysics3D(L);
  RegisterPhysics2D(L);
  RegisterCollisions(L);
}

}  // namespace tilehaven::lua
