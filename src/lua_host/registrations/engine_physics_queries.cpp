// Engine.Physics and Engine.Physics2D for Lua: gravity, and the rays and overlap tests of the
// two worlds with their hit records.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/physics/collider.h"
#include "platform/physics/collider_2d.h"
#include "platform/physics/physics_settings.h"
#include "platform/physics/physics_world_2d.h"
#include "platform/physics/physics_world_3d.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {
namespace {

// Binds ray casts, overlap tests and gravity of the 2D and 3D physics worlds to Lua. A script's
// query goes to the world that is current at that moment, and small templates then reshape the
// answer: a vector of hits becomes one shared record or a list of them, while a vector of
// colliders is cut to its first element or returned whole. Both hit classes get their common
// members from one template, so 2D and 3D records read alike in Lua. The constant here is the ray
// length used when a script leaves the distance out.
constexpr float kAnyDistance = kInfiniteDistance;

// Takes the front element as the nearest hit, so it relies on the world putting the closest hit
// first. No hit gives a null pointer. The vector is taken by value so that its front can be moved
// out.
template <class Hit>
std::shared_ptr<Hit> Nearest(std::vector<Hit> hits) {
  return hits.empty() ? nullptr : std::make_shared<Hit>(std::move(hits.front()));
}

// Moves each hit into a shared record of its own, in the order of the input, so a script can keep
// one hit without keeping the rest. No hits give an empty list, where Nearest gives null.
template <class Hit>
std::vector<std::shared_ptr<Hit>> Shared(std::vector<Hit> hits) {
  std::vector<std::shared_ptr<Hit>> shared;
  shared.reserve(hits.size());
  for (Hit& hit : hits) shared.push_back(std::make_shared<Hit>(std::move(hit)));
  return shared;
}

// Returns one of the pointers as it stands and takes no ownership. Which collider comes first is
// up to the order of the world's answer.
template <class T>
T* First(const std::vector<T*>& colliders) {
  return colliders.empty() ? nullptr : colliders.front();
}

// The members both hit records share; `rigidbody` and `transform` are the collider's.
template <class ColliderType, class Hit>
void AddHitMembers(Class<Hit>& hit) {
  // The record refers to its collider as a Component, so a cast is needed to reach ColliderType. A
  // dynamic_cast of null is null, so a hit whose collider is absent yields null here.
  hit.ReadOnly("collider", [](const Hit& h) { return dynamic_cast<ColliderType*>(h.collider.get()); })
      .ReadOnly("point", &Hit::point)
      .ReadOnly("normal", &Hit::normal)
      .ReadOnly("distance", &Hit::distance)
      .ReadOnly("rigidbody",
                [](const Hit& h) {
                  // Worked out at each read, not stored with the hit: a script that kept the
                  // record gets the body the collider has now, or null when there is no collider.
                  auto* collider = dynamic_cast<ColliderType*>(h.collider.get());
                  return collider != nullptr ? collider->attachedRigidbody() : nullptr;
                })
      .ReadOnly("transform", [](const Hit& h) -> Transform* {
        // No cast is needed, because transform() is reached through Component itself.
        Component* collider = h.collider.get();
        return collider != nullptr ? &collider->transform() : nullptr;
      });
}

// Asked for inside each query, not captured at registration, so the bindings follow whichever
// world is current when the script calls.
PhysicsWorld3D& World3D() { return PhysicsWorld3D::Current(); }
PhysicsWorld2D& World2D() { return PhysicsWorld2D::Current(); }

void RegisterQueries3D(lua_State* L) {
  Class<RaycastHit> hit(L, "Engine.RaycastHit");
  AddHitMembers<Collider>(hit);
  // Raycast and RaycastAll run the same world query and differ in the last argument, false or
  // true, and in the reshaping. Raycast(origin, direction) runs with kAnyDistance, and
  // OverlapBox(center, halfExtents) with a zero rotation. CheckSphere does the whole overlap query
  // and then tests for emptiness, so it saves no work over OverlapSphere.
  Class<Physics>(L, "Engine.Physics")
      .StaticField("gravity", &Physics::gravity)
      .Static("Raycast", WithDefaults([](Vector3 origin, Vector3 direction,
                                         float maxDistance) { return Nearest(World3D().Raycast(origin, direction, maxDistance, false)); },
                                      kAnyDistance))
      .Static("RaycastAll", WithDefaults([](Vector3 origin, Vector3 direction,
                                            float maxDistance) { return Shared(World3D().Raycast(origin, direction, maxDistance, true)); },
                                         kAnyDistance))
      .Static("OverlapSphere", [](Vector3 center, float radius) { return World3D().OverlapSphere(center, radius); })
      .Static("CheckSphere", [](Vector3 center, float radius) { return !World3D().OverlapSphere(center, radius).empty(); })
      .Static("OverlapBox", WithDefaults([](Vector3 center, Vector3 halfExtents,
                                            Vector3 degrees) { return World3D().OverlapBox(center, halfExtents, degrees); },
                                         Vector3{}));
}

void RegisterQueries2D(lua_State* L) {
  Class<RaycastHit2D> hit(L, "Engine.RaycastHit2D");
  AddHitMembers<Collider2D>(hit);
  // Only the 2D record has this member, so it is added here and not in AddHitMembers.
  hit.ReadOnly("fraction", &RaycastHit2D::fraction);
  // A plain overlap name and its All form run the same query: the plain one keeps the first
  // collider or gives null, the All form returns the list, which may be empty. The rotation of a
  // box is a single angle here, 0 when left out, where the 3D box takes a Vector3.
  Class<Physics2D>(L, "Engine.Physics2D")
      .StaticField("gravity", &Physics2D::gravity)
      .Static("Raycast", WithDefaults([](Vector2 origin, Vector2 direction,
                                         float distance) { return Nearest(World2D().Raycast(origin, direction, distance, false)); },
                                      kAnyDistance))
      .Static("RaycastAll", WithDefaults([](Vector2 origin, Vector2 direction,
                                            float distance) { return Shared(World2D().Raycast(origin, direction, distance, true)); },
                                         kAnyDistance))
      .Static("OverlapPoint", [](Vector2 point) { return First(World2D().OverlapPoint(point)); })
      .Static("OverlapPointAll", [](Vector2 point) { return World2D().OverlapPoint(point); })
      .Static("OverlapCircle", [](Vector2 center, float radius) { return First(World2D().OverlapCircle(center, radius)); })
      .Static("OverlapCircleAll", [](Vector2 center, float radius) { return World2D().OverlapCircle(center, radius); })
      .Static("OverlapBox",
              WithDefaults([](Vector2 center, Vector2 size, float degrees) { return First(World2D().OverlapBox(center, size, degrees)); },
                           0.0f))
      .Static("OverlapBoxAll",
              WithDefaults([](Vector2 center, Vector2 size, float degrees) { return World2D().OverlapBox(center, size, degrees); }, 0.0f));
}

}  // namespace

void RegisterEnginePhysicsQueries(lua_State* L) {
  RegisterQueries3D(L);
  RegisterQueries2D(L);
}

}  // namespace tilehaven::lua
