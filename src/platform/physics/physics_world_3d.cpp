// The 3D physics world over Bullet: collision objects, pose sync and the touching pairs.
//
// Every collision object of the world is a Shape: a compound of collider shapes whose child
// index names the collider. A Rigidbody's Shape is a btRigidBody holding the solid colliders
// of its object. Every other collider has a Shape of its own: static, or, for a trigger on an
// object with a Rigidbody, a kinematic object without contact response that follows the
// object (it pairs with what its body would pair with). Shapes carry themselves as the
// objects' user pointer. Poses are kept as in the 2D world (physics_world_2d.cpp).
#include "platform/physics/physics_world_3d.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <functional>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "platform/engine_impl.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/contact_tracker.h"
#include "platform/physics/physics_settings.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

// Degrees in one radian, about 57.2958. Dividing by it turns degrees into radians (90 becomes
// about 1.5708) and multiplying turns radians back into degrees.
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
// Bullet keeps contact points up to 2 cm apart; closer than this counts as touching.
constexpr float kTouchDistance = 0.01f;

// A world position together with local Euler angles in degrees. Equality is exact, without
// tolerance, because SyncPoses uses it to tell whether a transform was changed since the physics
// last read or wrote it.
struct Pose {
  Vector3 position;
  Vector3 degrees;
  friend bool operator==(const Pose&, const Pose&) = default;
};

Pose PoseOf(const Transform& transform) { return {transform.position(), transform.localEulerAngles}; }

btVector3 ToBullet(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 FromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// The angles are applied about X first, then Y, then Z (the matrix is Rz * Ry * Rx).
// WriteBackPoses takes the basis apart with getEulerZYX, the inverse of this order, so both must
// change together or bodies would turn on every round trip.
btTransform ToBullet(const Pose& pose) {
  btMatrix3x3 basis;
  basis.setEulerZYX(pose.degrees.x / kDegrees, pose.degrees.y / kDegrees, pose.degrees.z / kDegrees);
  return btTransform(basis, ToBullet(pose.position));
}

// Keeps the triangles alive as long as the shape made of them (a base, so that it is filled
// before the shape builds its tree). Triangles with an index outside the vertices are left out.
struct MeshHolder {
  explicit MeshHolder(const MeshCollider& collider) {
    const auto& v = collider.vertices;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // number.
    auto valid = [&v](int index) { return index >= 0 && static_cast<std::size_t>(index) < v.size(); };
    // Steps through whole triples only and ignores one or two indices left over at the end. With 7
    // indices it makes triangles at 0 and 3 and stops at 6, because 6 + 2 is not below 7.
    for (std::size_t i = 0; i + 2 < collider.triangles.size(); i += 3) {
      int a = collider.triangles[i], b = collider.triangles[i + 1], c = collider.triangles[i + 2];
      if (valid(a) && valid(b) && valid(c)) mesh.addTriangle(ToBullet(v[a]), ToBullet(v[b]), ToBullet(v[c]));
    }
  }
  btTriangleMesh mesh;
};
// Bullet's shape keeps a pointer to the mesh instead of a copy. Bases are built in the order
// listed and destroyed in reverse, so MeshHolder must stay first to be there both before and after
// the tree.
struct TriangleMeshShape : MeshHolder, btBvhTriangleMeshShape {
  explicit TriangleMeshShape(const MeshCollider& collider) : MeshHolder(collider), btBvhTriangleMeshShape(&mesh, true) {}
};

std::unique_ptr<btCollisionShape> MakeMeshShape(const MeshCollider& mesh, bool static_) {
  if (mesh.vertices.empty()) return nullptr;
  // A triangle surface is used only for a shape with no rigidbody. A convex mesh, one on a
  // rigidbody, or one with fewer than three indices becomes the convex hull of its vertices, which
  // fills in hollows.
  bool triangles = !mesh.convex && static_ && mesh.triangles.size() >= 3;
  // A temporary holder counts the triangles that survive the index check. If none do, the mesh
  // falls through to the hull, so a tree is not built over nothing.
  if (triangles && MeshHolder(mesh).mesh.getNumTriangles() > 0) return std::make_unique<TriangleMeshShape>(mesh);
  auto hull = std::make_unique<btConvexHullShape>();
  // Passing false puts off the bounding box update for each point. The single recalcLocalAabb
  // after the loop makes up for it and must not be dropped.
  for (Vector3 vertex : mesh.vertices) hull->addPoint(ToBullet(vertex), false);
  hull->recalcLocalAabb();
  return hull;
}

// Bullet measures a capsule's height without its round caps, so both radii come off: height 2 and
// radius 0.5 give a cylinder of 1. A height below twice the radius is clamped to 0, which leaves a
// sphere. Sweep uses this same capsule, so the shape being swept matches the one placed in the
// world.
btCapsuleShape ControllerCapsule(const CharacterController& controller) {
  return btCapsuleShape(controller.radius, std::max(0.0f, controller.height - 2 * controller.radius));
}

// `static_`: the shape is not part of a rigid body (only those can be triangle surfaces).
std::unique_ptr<btCollisionShape> MakeShape(const Collider& collider, bool static_) {
  if (auto* controller = dynamic_cast<const CharacterController*>(&collider)) {
    return std::make_unique<btCapsuleShape>(ControllerCapsule(*controller));
  }
  if (auto* mesh = dynamic_cast<const MeshCollider*>(&collider)) return MakeMeshShape(*mesh, static_);
  // Bullet boxes take half extents, so a size of 2 becomes 1 on each side of the center.
  if (auto* box = dynamic_cast<const BoxCollider*>(&collider)) return std::make_unique<btBoxShape>(ToBullet(box->size * 0.5f));
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) return std::make_unique<btSphereShape>(sphere->radius);
  if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&collider)) {
    float cylinder = std::max(0.0f, capsule->height - 2 * capsule->radius);
    // Direction 0 lays the capsule along X and 2 along Z; any other value leaves it upright along
    // Y.
    if (capsule->direction == 0) return std::make_unique<btCapsuleShapeX>(capsule->radius, cylinder);
    if (capsule->direction == 2) return std::make_unique<btCapsuleShapeZ>(capsule->radius, cylinder);
    return std::make_unique<btCapsuleShape>(capsule->radius, cylinder);
  }
  return nullptr;
}

}  // namespace

struct PhysicsWorld3D::Impl {
  // One collision object with the shapes it is made of. The object's user pointer holds the
  // address of this struct, so a Shape must not move while its object is in the world. The maps
  // keep it behind a unique_ptr, which leaves the address unchanged when they rehash.
  struct Shape {
    std::unique_ptr<btCollisionObject> object;  // a btRigidBody for a Rigidbody's shape
    std::unique_ptr<btCompoundShape> compound;
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::vector<Collider*> children;  // by child index
    Rigidbody* rigidbody = nullptr;   // the body, or the body a trigger follows; none when static
    Transform* transform = nullptr;
    // The pose on which the transform and the collision object last agreed. A transform that
    // differs from it was moved from outside the physics step, or, for a trigger's shape, by the
    // write-back of its body.
    Pose last;

    // Null for a trigger that follows a Rigidbody too: there rigidbody is set, but the object is a
    // plain collision object and upcast rejects it.
    btRigidBody* body() const { return rigidbody != nullptr ? btRigidBody::upcast(object.get()) : nullptr; }
    Collider* ChildAt(int index) const {
      // With a single child the index is ignored, because Bullet may pass -1 or a triangle number
      // instead of a child index. Triangle surfaces occur only in shapes without a rigidbody, and
      // those hold one collider, so a triangle number is not mistaken for a child.
      if (children.size() == 1) return children.front();
      return index >= 0 && index < static_cast<int>(children.size()) ? children[static_cast<std::size_t>(index)] : nullptr;
    }
  };

  // Declaration order matters from here to the world: it keeps pointers to the dispatcher,
  // broadphase, solver and configuration, so they must be built before it and destroyed after it.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  // Both maps are declared after the world and therefore destroyed before it, which is why the
  // destructor has to take the objects out of the world first.
  std::unordered_map<const Rigidbody*, std::unique_ptr<Shape>> bodies;
  std::unordered_map<const Collider*, std::unique_ptr<Shape>> own;  // colliders with a shape of their own
  ContactTracker tracker{PhysicsDimension::ThreeD};

  // The world must not outlive its objects' registration: it reads them when it goes.
  ~Impl() {
    ForEachShape([this](Shape& shape) { world.removeCollisionObject(shape.object.get()); });
  }

  // Remakes the compound from shape.children. Colliders that yield no part are dropped from the
  // list as well, so that entry i of children stays the collider of child shape i. With children
  // A, B, C and no part for B, C becomes index 1 in both. The old parts are freed here, so the
  // object must already be out of the world.
  void BuildCompound(Shape& shape) {
    shape.compound = std::make_unique<btCompoundShape>();
    shape.parts.clear();
    std::vector<Collider*> children;
    for (Collider* collider : shape.children) {
      std::unique_ptr<btCollisionShape> part = MakeShape(*collider, shape.rigidbody == nullptr);
      if (part == nullptr) continue;  // a collider without a shape of its own kind
      shape.compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBullet(collider->center)), part.get());
      shape.parts.push_back(std::move(part));
      children.push_back(collider);
    }
    shape.children = std::move(children);
  }

  // (Re)makes the collision object of a shape and puts it into the world.
  void Build(Shape& shape, bool trigger) {
    // A rebuild makes a new btRigidBody, so the velocities are carried over from the old one.
    // Otherwise a moving body would stop dead whenever a collider joins or leaves it.
    btVector3 linear(0, 0, 0), angular(0, 0, 0);
    if (shape.object != nullptr) {
      if (btRigidBody* old = shape.body()) {
        linear = old->getLinearVelocity();
        angular = old->getAngularVelocity();
      }
      // The dynamics world recognizes a btRigidBody here and removes it from its own body lists
      // too, so one call serves both kinds of object.
      world.removeCollisionObject(shape.object.get());
    }
    BuildCompound(shape);
    shape.last = PoseOf(*shape.transform);
    bool ownsBody = shape.rigidbody != nullptr && !trigger;
    if (ownsBody) {
      const Rigidbody& rigidbody = *shape.rigidbody;
      // Bullet takes mass 0 as immovable. Kinematic bodies want that; a dynamic body with mass 0
      // or less is raised to a tiny positive mass so that it still moves.
      float mass = rigidbody.isKinematic ? 0.0f : std::max(rigidbody.mass, 1e-6f);
      btVector3 inertia(0, 0, 0);
      // A body without colliders has no extent to compute inertia from. Its inertia stays zero,
      // which Bullet treats as not turning under torque.
      if (mass > 0 && shape.compound->getNumChildShapes() > 0) shape.compound->calculateLocalInertia(mass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.compound.get(), inertia);
      info.m_startWorldTransform = ToBullet(shape.last);
      auto body = std::make_unique<btRigidBody>(info);
      if (rigidbody.isKinematic) {
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A kinematic body is moved through its transform and must not fall asleep, because Bullet
        // skips a pair in which both objects sleep.
        body->setActivationState(DISABLE_DEACTIVATION);
      }
      // This flag must be set before addRigidBody, which otherwise gives the body the world's
      // gravity. It also keeps the body out of later setGravity calls on the world.
      if (!rigidbody.useGravity) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setLinearVelocity(linear);
      body->setAngularVelocity(angular);
      btRigidBody* raw = body.get();
      shape.object = std::move(body);
      shape.object->setUserPointer(&shape);
      world.addRigidBody(raw);
      if (!rigidbody.useGravity) raw->setGravity(btVector3(0, 0, 0));
      return;
    }
    shape.object = std::make_unique<btCollisionObject>();
    shape.object->setCollisionShape(shape.compound.get());
    shape.object->setWorldTransform(ToBullet(shape.last));
    shape.object->setUserPointer(&shape);
    int flags = trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    // Chooses the collision group below. A trigger on a dynamic body joins the default group and
    // pairs with everything, walls included. Static shapes and triggers on kinematic bodies join
    // the static group, whose mask leaves out that same group, so a wall and a kinematic trigger
    // form no pair.
    bool followsDynamic = shape.rigidbody != nullptr && !shape.rigidbody->isKinematic;
    if (shape.rigidbody != nullptr) {
      shape.object->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      shape.object->setActivationState(DISABLE_DEACTIVATION);
    } else {
      shape.object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
    }
    if (followsDynamic) {
      world.addCollisionObject(shape.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    } else {
      world.addCollisionObject(shape.object.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
  }

  // A Rigidbody counts only while it is in this world. Until then, and after its removal, its
  // colliders are placed as static ones.
  Rigidbody* BodyOf(const Collider& collider) const {
    Rigidbody* rigidbody = collider.attachedRigidbody();
    return rigidbody != nullptr && bodies.contains(rigidbody) ? rigidbody : nullptr;
  }

  // Takes a collider out of wherever it is: its own shape, or the compound of a body, which is
  // then rebuilt without it. A collider that is in neither place is left alone, so calling this
  // twice does no harm.
  void Unplace(const Collider& collider) {
    if (auto found = own.find(&collider); found != own.end()) {
      world.removeCollisionObject(found->second->object.get());
      own.erase(found);
      return;
    }
    for (auto& [rigidbody, shape] : bodies) {
      auto& children = shape->children;
      if (std::erase(children, &collider) > 0) return Build(*shape, false);
    }
  }

  // Puts a collider into the one shape it belongs to. It is unplaced first, so a repeated call
  // replaces the old placement instead of doubling it. A solid collider with a body joins that
  // body's compound; a trigger, or a collider without a body, gets a shape of its own.
  void Place(Collider& collider) {
    Unplace(collider);
    Rigidbody* rigidbody = BodyOf(collider);
    if (rigidbody != nullptr && !collider.isTrigger) {
      Shape& body = *bodies.at(rigidbody);
      body.children.push_back(&collider);
      return Build(body, false);
    }
    auto shape = std::make_unique<Shape>();
    shape->children = {&collider};
    shape->rigidbody = rigidbody;
    shape->transform = &collider.transform();
    Build(*shape, collider.isTrigger);
    own[&collider] = std::move(shape);
  }

  // Lists just those colliders of the object that are in the world now, so that adding or removing
  // a Rigidbody does not bring in colliders that were never added. It reads both maps and must run
  // before either is changed.
  std::vector<Collider*> PlacedCollidersOf(const SceneObject& object) const {
    std::vector<Collider*> result;
    for (Collider* collider : object.GetComponents<Collider>()) {
      bool placed = own.contains(collider);
      for (const auto& [rigidbody, shape] : bodies) {
        placed = placed || std::find(shape->children.begin(), shape->children.end(), collider) != shape->children.end();
      }
      if (placed) result.push_back(collider);
    }
    return result;
  }

  void ForEachShape(const std::function<void(Shape&)>& visit) {
    for (auto& [key, shape] : bodies) visit(*shape);
    for (auto& [key, shape] : own) visit(*shape);
  }

  // Queries see the transforms as they are now.
  void PrepareQuery();

  void SyncPoses() {
    ForEachShape([](Shape& shape) {
      Pose pose = PoseOf(*shape.transform);
      // An unchanged pose is left alone, so the simulation's own result is not overwritten and
      // resting bodies are not woken.
      if (pose == shape.last) return;
      btTransform placement = ToBullet(pose);
      shape.object->setWorldTransform(placement);
      // The interpolation pose jumps along with the body, or Bullet could take the distance
      // between the two as motion.
      if (btRigidBody* body = shape.body()) body->setInterpolationWorldTransform(placement);
      // A sleeping body is not simulated, so one lifted into the air would hang there without this
      // call.
      shape.object->activate(true);
      shape.last = pose;
    });
  }

  // Copies the simulated poses into the transforms of dynamic bodies. Kinematic ones are skipped,
  // as their transform leads. Triggers are not moved here: their transform now differs from their
  // last pose, and the next SyncPoses brings them along.
  void WriteBackPoses() {
    for (auto& [rigidbody, shape] : bodies) {
      if (rigidbody->isKinematic) continue;
      Transform& transform = *shape->transform;
      const btTransform& placement = shape->object->getWorldTransform();
      Vector3 parent = transform.parent() != nullptr ? transform.parent()->position() : Vector3{};
      // Turns the world position into an offset from the parent's position: a body at (5, 2, 0)
      // under a parent at (3, 0, 0) gets (2, 2, 0).
      transform.localPosition = FromBullet(placement.getOrigin()) - parent;
      btScalar z = 0, y = 0, x = 0;
      placement.getBasis().getEulerZYX(z, y, x);
      transform.localEulerAngles = Vector3{x, y, z} * kDegrees;
      // The pose is read back from the transform rather than taken from Bullet, so rounding in the
      // conversion does not look like an outside move in the next step.
      shape->last = PoseOf(transform);
    }
  }

  // Velocities are recorded for bodies only, so static shapes and triggers with a shape of their
  // own report zero.
  static Vector3 VelocityOf(const Shape& shape, const std::unordered_map<const Shape*, Vector3>& velocities) {
    auto found = velocities.find(&shape);
    return found != velocities.end() ? found->second : Vector3{};
  }

  // Turns Bullet's contact manifolds into touches between colliders. A manifold joins two
  // collision objects, and each may hold several colliders, so its points are sorted by collider
  // pair first and then handed to the tracker, one touch per pair.
  void CollectTouches(const std::unordered_map<const Shape*, Vector3>& velocities) {
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
      auto* shapeA = static_cast<const Shape*>(manifold->getBody0()->getUserPointer());
      auto* shapeB = static_cast<const Shape*>(manifold->getBody1()->getUserPointer());
      std::vector<Touch> touches;  // one per pair of colliders in this manifold
      for (int j = 0; j < manifold->getNumContacts(); ++j) {
        const btManifoldPoint& point = manifold->getContactPoint(j);
        if (point.getDistance() > kTouchDistance) continue;
        Collider* a = shapeA->ChildAt(point.m_index0);
        Collider* b = shapeB->ChildAt(point.m_index1);
        // Colliders of one object do not touch each other. Without this test a trigger would keep
        // reporting the body it sits on.
        if (a == nullptr || b == nullptr || &a->sceneObject() == &b->sceneObject()) continue;
        auto touch = std::find_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.a == a && t.b == b; });
        if (touch == touches.end()) {
          Touch made;
          made.a = a;
          made.b = b;
          made.rigidbodyA = shapeA->rigidbody;
          made.rigidbodyB = shapeB->rigidbody;
          made.trigger = a->isTrigger || b->isTrigger;
          made.velocityA = VelocityOf(*shapeA, velocities);
          made.velocityB = VelocityOf(*shapeB, velocities);
          touch = touches.insert(touches.end(), std::move(made));
        }
        // Bullet's normal lies on B and points towards A.
        Vector3 at = (FromBullet(point.getPositionWorldOnA()) + FromBullet(point.getPositionWorldOnB())) * 0.5f;
        // The point lies midway between the two surfaces, and the distance is negative where they
        // overlap.
        touch->contactsOnA.push_back({at, FromBullet(point.m_normalWorldOnB), point.getDistance()});
      }
      for (Touch& touch : touches) tracker.Touching(std::move(touch));
    }
  }
};

PhysicsWorld3D& PhysicsWorld3D::Current() {
  Engine::Impl& engine = Engine::Current().internals();
  if (engine.physics3D == nullptr) engine.physics3D = std::make_unique<PhysicsWorld3D>();
  return *engine.physics3D;
}

PhysicsWorld3D::PhysicsWorld3D() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld3D::~PhysicsWorld3D() = default;

// Moves the object's colliders over to a new body. They are taken out first, and the body must be
// in the map before they are placed again, because BodyOf looks it up there. Solid ones then join
// its compound and triggers become followers. Adding a body twice does nothing.
void PhysicsWorld3D::Add(Rigidbody& rigidbody) {
  if (impl_->bodies.contains(&rigidbody)) return;
  std::vector<Collider*> colliders = impl_->PlacedCollidersOf(rigidbody.sceneObject());
  for (Collider* collider : colliders) impl_->Unplace(*collider);
  auto shape = std::make_unique<Impl::Shape>();
  shape->rigidbody = &rigidbody;
  shape->transform = &rigidbody.transform();
  impl_->Build(*shape, false);
  impl_->bodies[&rigidbody] = std::move(shape);
  for (Collider* collider : colliders) impl_->Place(*collider);
}

void PhysicsWorld3D::Remove(Rigidbody& rigidbody) {
  auto found = impl_->bodies.find(&rigidbody);
  if (found == impl_->bodies.end()) return;
  // Collected before the body is erased, since its solid colliders are listed only in that shape.
  // Placing them again also rebuilds the followers, whose shapes still point to the Rigidbody.
  std::vector<Collider*> colliders = impl_->PlacedCollidersOf(rigidbody.sceneObject());
  impl_->world.removeCollisionObject(found->second->object.get());
  impl_->bodies.erase(found);
  // Its colliders stay in the world as static ones.
  for (Collider* collider : colliders) impl_->Place(*collider);
}

void PhysicsWorld3D::Add(Collider& collider) { impl_->Place(collider); }

void PhysicsWorld3D::Remove(Collider& collider) {
  impl_->Unplace(collider);
  // The tracker is told here and not in Unplace, which also runs when a collider merely changes
  // from one shape to another.
  impl_->tracker.Forget(collider);
}

bool PhysicsWorld3D::Contains(const Rigidbody& body) const { return impl_->bodies.contains(&body); }

Vector3 PhysicsWorld3D::Velocity(const Rigidbody& rigidbody) const {
  auto found = impl_->bodies.find(&rigidbody);
  if (found == impl_->bodies.end()) return {};
  // Shapes in bodies are built with trigger false, so body() is not null here.
  return FromBullet(found->second->body()->getLinearVelocity());
}

void PhysicsWorld3D::SetVelocity(Rigidbody& rigidbody, Vector3 velocity) {
  auto found = impl_->bodies.find(&rigidbody);
  if (found == impl_->bodies.end()) return;
  found->second->body()->setLinearVelocity(ToBullet(velocity));
  // A sleeping body would keep its new velocity without moving.
  found->second->object->activate(true);
}

// The order is fixed: outside moves go in first, velocities are noted before the solver changes
// them, and poses are written back before touches are collected. Dispatch comes last, so event
// handlers see the new poses and may add or remove bodies without disturbing the loops above.
void PhysicsWorld3D::Step(float deltaTime) {
  if (btVector3 gravity = ToBullet(Physics::gravity); gravity != impl_->world.getGravity()) {
    // Resting bodies sleep; a new gravity must reach them.
    impl_->world.setGravity(gravity);
    for (auto& [rigidbody, shape] : impl_->bodies) shape->object->activate(true);
  }
  impl_->SyncPoses();
  std::unordered_map<const Impl::Shape*, Vector3> velocities;
  for (auto& [rigidbody, shape] : impl_->bodies) velocities[shape.get()] = FromBullet(shape->body()->getLinearVelocity());
  // One substep whose length equals deltaTime makes Bullet advance by the whole step, without
  // splitting it or interpolating.
  impl_->world.stepSimulation(deltaTime, 1, deltaTime);
  impl_->WriteBackPoses();
  impl_->CollectTouches(velocities);
  impl_->tracker.Dispatch();
}

}  // namespace tilehaven

// ---- queries -----------------------------------------------------------------------------

namespace tilehaven {
namespace {

using Shape = PhysicsWorld3D::Impl::Shape;

Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
  return static_cast<const Shape*>(object->getUserPointer())->ChildAt(childIndex);
}

// Every hit of the ray (or the nearest); the child index of a compound's convex child comes in
// m_triangleIndex, and a shape of one child needs none.
struct RayHits : btCollisionWorld::RayResultCallback {
  btVector3 from, to;
  bool all = false;
  std::vector<RaycastHit> hits;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : 0;
    Collider* collider = ColliderOf(result.m_collisionObject, child);
    if (collider == nullptr) return m_closestHitFraction;
    btVector3 normal =
        normalInWorldSpace ? result.m_hitNormalLocal : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    btScalar fraction = result.m_hitFraction;
    RaycastHit hit;
    hit.collider = collider->handle();
    hit.point = FromBullet(from.lerp(to, fraction));
    hit.normal = FromBullet(normal.normalized());
    // The fraction runs from 0 at the start to 1 at the end: 0.25 on a ray of length 10 is a
    // distance of 2.5.
    hit.distance = static_cast<float>((to - from).length() * fraction);
    if (!all) hits.clear();
    hits.push_back(std::move(hit));
    m_collisionObject = result.m_collisionObject;
    if (!all) m_closestHitFraction = fraction;
    return all ? m_closestHitFraction : fraction;
  }
};

// The colliders that the query object touches, each once, in the order found.
struct OverlapHits : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* query = nullptr;
  float touchDistance = 0;
  std::vector<Collider*> colliders;
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int index0,
                           const btCollisionObjectWrapper* wrap1, int, int index1) override {
    if (point.getDistance() > touchDistance) return 0;
    // Bullet may pass the query on either side. Only the other object carries a Shape in its user
    // pointer, so the sides must be told apart before ColliderOf is called.
    bool queryFirst = wrap0->getCollisionObject() == query;
    const btCollisionObject* other = queryFirst ? wrap1->getCollisionObject() : wrap0->getCollisionObject();
    Collider* collider = ColliderOf(other, queryFirst ? index1 : index0);
    if (collider != nullptr && std::find(colliders.begin(), colliders.end(), collider) == colliders.end()) colliders.push_back(collider);
    return 0;
  }
};

// The nearest solid collider in a controller's way: its own shape and triggers do not count.
struct SweepHits : btCollisionWorld::ClosestConvexResultCallback {
  SweepHits(const btVector3& from, const btVector3& to, const btCollisionObject* self)
      : ClosestConvexResultCallback(from, to), self(self) {}
  const btCollisionObject* self;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // Build sets the no-response flag on triggers, which is how they are recognized here.
    if (object == self || (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0) return false;
    return ClosestConvexResultCallback::needsCollision(proxy);
  }
};

}  // namespace

void PhysicsWorld3D::Impl::PrepareQuery() {
  SyncPoses();
  // Moving an object does not update its bounds in the broadphase. A step does that itself, but a
  // query between steps would search the old places.
  world.updateAabbs();
}

std::vector<RaycastHit> PhysicsWorld3D::Raycast(Vector3 origin, Vector3 direction, float maxDistance, bool all) {
  btVector3 unit = ToBullet(direction);
  // A zero direction cannot be normalized. The negated comparison also turns away a distance that
  // is not a number.
  if (unit.length2() == 0 || !(maxDistance > 0)) return {};
  unit.normalize();
  // Bullet needs an end point: an infinite ray reaches far beyond any scene.
  constexpr float kFar = 1e6f;
  btVector3 from = ToBullet(origin);
  btVector3 to = from + unit * std::min(maxDistance, kFar);
  impl_->PrepareQuery();
  RayHits hits;
  hits.from = from;
  hits.to = to;
  hits.all = all;
  impl_->world.rayTest(from, to, hits);
  // Bullet reports hits in the order its tree is walked, not by distance.
  std::sort(hits.hits.begin(), hits.hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return std::move(hits.hits);
}

namespace {

// Tests a temporary object against the world without adding it. Triggers are found as well as
// solid colliders, and contacts up to kTouchDistance apart count, as they do in CollectTouches.
std::vector<Collider*> Overlapping(PhysicsWorld3D::Impl& impl, btCollisionShape& shape, const btTransform& placement) {
  impl.PrepareQuery();
  btCollisionObject query;
  query.setCollisionShape(&shape);
  query.setWorldTransform(placement);
  OverlapHits hits;
  hits.query = &query;
  hits.touchDistance = kTouchDistance;
  impl.world.contactTest(&query, hits);
  return std::move(hits.colliders);
}

}  // namespace

std::vector<Collider*> PhysicsWorld3D::OverlapSphere(Vector3 center, float radius) {
  // Negative and NaN radii find nothing; zero is allowed and tests a point.
  if (!(radius >= 0)) return {};
  btSphereShape sphere(radius);
  return Overlapping(*impl_, sphere, btTransform(btQuaternion::getIdentity(), ToBullet(center)));
}

// Takes half extents, unlike BoxCollider's full size: (1, 1, 1) covers a box 2 units wide.
std::vector<Collider*> PhysicsWorld3D::OverlapBox(Vector3 center, Vector3 halfExtents, Vector3 degrees) {
  if (!(halfExtents.x >= 0 && halfExtents.y >= 0 && halfExtents.z >= 0)) return {};
  btBoxShape box(ToBullet(halfExtents));
  return Overlapping(*impl_, box, ToBullet(Pose{center, degrees}));
}

// Moves the controller's capsule along motion and gives the fraction covered before the first
// obstacle with its surface normal, or nothing when the way is clear. For a motion of 2 units
// blocked after 0.5 the fraction is 0.25. The controller itself is not moved.
std::optional<SweepHit> PhysicsWorld3D::Sweep(const CharacterController& controller, Vector3 motion) {
  if (motion == Vector3{}) return std::nullopt;
  impl_->PrepareQuery();
  auto own = impl_->own.find(&controller);
  const btCollisionObject* self = own != impl_->own.end() ? own->second->object.get() : nullptr;
  btCapsuleShape capsule = ControllerCapsule(controller);
  // The start is the current transform position plus center, and the capsule stays upright
  // whatever the object's rotation.
  btVector3 start = ToBullet(controller.transform().position() + controller.center);
  btTransform from(btQuaternion::getIdentity(), start);
  btTransform to(btQuaternion::getIdentity(), start + ToBullet(motion));
  SweepHits hits(from.getOrigin(), to.getOrigin(), self);
  impl_->world.convexSweepTest(&capsule, from, to, hits);
  if (!hits.hasHit()) return std::nullopt;
  return SweepHit{static_cast<float>(hits.m_closestHitFraction), FromBullet(hits.m_hitNormalWorld.normalized())};
}

}  // namespace tilehaven
