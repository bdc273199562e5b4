// The 2D physics world over Box2D: bodies, fixtures, pose sync and the touching pairs.
//
// Every collider has a Box2D body: its Rigidbody2D's, or a static body of its own. Fixtures
// carry their collider in their user data, bodies their record in `bodies`. A pose is kept per
// body as last written to or read from its transform, so that a transform moved by other code
// is told apart from one the world moved itself.
#include "platform/physics/physics_world_2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "platform/engine_impl.h"
#include "platform/physics/collider_2d.h"
#include "platform/physics/contact_tracker.h"
#include "platform/physics/physics_settings.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/scene_object.h"
#include "platform/services/console_log.h"

namespace tilehaven {
namespace {

// Degrees in one radian, about 57.3: multiplying turns Box2D's angles into degrees, dividing turns
// degrees into radians, so 90 becomes about 1.571.
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

struct Pose {
  Vector2 position;
  float degrees = 0;
  friend bool operator==(const Pose&, const Pose&) = default;
};

Pose PoseOf(const Transform& transform) {
  Vector3 position = transform.position();
  return {{position.x, position.y}, transform.localEulerAngles.z};
}

b2Vec2 ToBox2D(Vector2 v) { return {v.x, v.y}; }

// Box2D keeps a fixture's user data as an integer; ours is the collider's address.
Collider2D* ColliderOf(b2Fixture* fixture) {
  return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);  // NOLINT(performance-no-int-to-ptr)
}
Vector3 FromBox2D(b2Vec2 v) { return {v.x, v.y, 0}; }

b2BodyType BodyTypeOf(RigidbodyType2D type) {
  switch (type) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    case RigidbodyType2D::Dynamic: break;
  }
  // Dynamic leaves the switch by its break, and a value that is none of the enumerators ends here
  // too.
  return b2_dynamicBody;
}

// Strictly convex with a positive area, in either winding: what b2PolygonShape::Set accepts
// without asserting.
bool IsConvexPolygon(const std::vector<Vector2>& points) {
  std::size_t n = points.size();
  if (n < 3 || n > static_cast<std::size_t>(b2_maxPolygonVertices)) return false;
  float area = 0;
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Indices wrap round: with 4 points the last round takes points 3, 0 and 1, so the closing
    // corners are tested as well.
    Vector2 a = points[i], b = points[(i + 1) % n], c = points[(i + 2) % n];
    // Adds up to twice the signed area: 2 for the collider's default unit square. The winding sets
    // the sign, hence the fabs at the end.
    area += a.x * b.y - b.x * a.y;
    float turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    // Three points in line, or two neighbours that coincide, give a turn of zero. A turn against
    // the sign of the earlier ones is a dent and is refused below.
    if (std::fabs(turn) < 1e-6f) return false;
    int s = turn > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return std::fabs(area) > 1e-6f;
}

}  // namespace

// The world's state and the steps on it. Every body made here has a record in `bodies`;
// `rigidbodies` and `colliders` refer to the same bodies, and their entries must be gone before a
// body is destroyed. A record without a rigidbody belongs to one collider alone.
struct PhysicsWorld2D::Impl {
  struct Body {
    Rigidbody2D* rigidbody = nullptr;  // none: the own static body of a collider
    Transform* transform = nullptr;
    Pose last;
  };

  b2World world{b2Vec2(0, -9.81f)};
  std::unordered_map<b2Body*, Body> bodies;
  std::unordered_map<const Rigidbody2D*, b2Body*> rigidbodies;
  std::unordered_map<Collider2D*, b2Body*> colliders;  // the body each collider's fixtures are on
  ContactTracker tracker{PhysicsDimension::TwoD};

  b2Body* MakeBody(Transform& transform, b2BodyType type, Rigidbody2D* rigidbody) {
    Pose pose = PoseOf(transform);
    b2BodyDef def;
    def.type = type;
    def.position = ToBox2D(pose.position);
    def.angle = pose.degrees / kDegrees;
    if (rigidbody != nullptr) def.gravityScale = rigidbody->gravityScale;
    b2Body* body = world.CreateBody(&def);
    // Recording the pose the body was made with lets the next SyncPoses find nothing to do unless
    // the transform has moved since. The transform is kept by address, so the body has to go
    // before it does.
    bodies[body] = {rigidbody, &transform, pose};
    return body;
  }
  void DestroyBody(b2Body* body) {
    bodies.erase(body);
    world.DestroyBody(body);
  }

  void AddFixture(b2Body* body, Collider2D& collider, const b2Shape& shape) {
    b2FixtureDef def;
    def.shape = &shape;
    // Equal density makes each shape weigh by its area; ApplyMass then scales the sum to the
    // component's mass.
    def.density = 1;
    def.isSensor = collider.isTrigger;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&collider);
    // Box2D clones the shape, so the callers' local shape objects may end after this.
    body->CreateFixture(&def);
  }

  void AddShapes(b2Body* body, Collider2D& collider) {
    b2Vec2 offset = ToBox2D(collider.offset);
    if (auto* box = dynamic_cast<BoxCollider2D*>(&collider)) {
      b2PolygonShape shape;
      // SetAsBox takes half extents: a size of 1 by 1 reaches 0.5 either way from the offset.
      shape.SetAsBox(box->size.x / 2, box->size.y / 2, offset, 0);
      AddFixture(body, collider, shape);
    } else if (auto* circle = dynamic_cast<CircleCollider2D*>(&collider)) {
      b2CircleShape shape;
      shape.m_p = offset;
      shape.m_radius = circle->radius;
      AddFixture(body, collider, shape);
    } else if (auto* polygon = dynamic_cast<PolygonCollider2D*>(&collider)) {
      if (!IsConvexPolygon(polygon->points)) {
        ConsoleLog::Error("PolygonCollider2D " + collider.transform().path() +
                          ": needs 3 to 8 points of a convex polygon; it has no shape");
        // PlaceShapes still records the collider as placed, on a body without fixtures from it, so
        // it can be removed later like the others.
        return;
      }
      std::vector<b2Vec2> points;
      for (Vector2 point : polygon->points) points.push_back(ToBox2D(point) + offset);
      b2PolygonShape shape;
      shape.Set(points.data(), static_cast<int32>(points.size()));
      AddFixture(body, collider, shape);
    } else if (auto* capsule = dynamic_cast<CapsuleCollider2D*>(&collider)) {
      AddCapsule(body, *capsule, offset);
    }
  }

  // Box2D has no capsule: a box between two circles.
  void AddCapsule(b2Body* body, CapsuleCollider2D& capsule, b2Vec2 offset) {
    bool vertical = capsule.direction == CapsuleDirection2D::Vertical;
    float radius = std::min(capsule.size.x, capsule.size.y) / 2;
    // The default size 0.5 by 1, upright, gives radius 0.25 and half 0.25: a 0.5 by 0.5 box with
    // circle centres 0.25 above and below, 1 high in all. If the side along the axis is not the
    // longer one, half is 0, the box is left out and both circles coincide.
    float half = std::max(0.0f, (vertical ? capsule.size.y : capsule.size.x) / 2 - radius);
    b2Vec2 axis = vertical ? b2Vec2(0, half) : b2Vec2(half, 0);
    if (half > 0) {
      b2PolygonShape box;
      box.SetAsBox(vertical ? radius : half, vertical ? half : radius, offset, 0);
      AddFixture(body, capsule, box);
    }
    for (b2Vec2 end : {offset + axis, offset - axis}) {
      b2CircleShape circle;
      circle.m_p = end;
      circle.m_radius = radius;
      AddFixture(body, capsule, circle);
    }
  }

  void RemoveShapes(Collider2D& collider) {
    auto found = colliders.find(&collider);
    if (found == colliders.end()) return;
    b2Body* body = found->second;
    colliders.erase(found);
    // A body of the collider's own goes together with its fixtures. A Rigidbody2D's body may carry
    // other colliders too, so there only the fixtures marked with this collider are taken off.
    if (bodies.at(body).rigidbody == nullptr) return DestroyBody(body);
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr;) {
      // Read before DestroyFixture, which frees the fixture.
      b2Fixture* next = fixture->GetNext();
      if (fixture->GetUserData().pointer == reinterpret_cast<uintptr_t>(&collider)) body->DestroyFixture(fixture);
      fixture = next;
    }
  }

  // Onto the Rigidbody2D of its object when that is in the world, else onto a static body.
  void PlaceShapes(Collider2D& collider) {
    // Taking the old shapes off first makes this serve as a move between bodies too, and keeps a
    // second call from doubling the fixtures.
    RemoveShapes(collider);
    // attachedRigidbody can be null, or enabled but not added yet; both miss in the map and lead
    // to a static body. When the Rigidbody2D is added later, its Add moves the collider over.
    auto found = rigidbodies.find(collider.attachedRigidbody());
    b2Body* body = found != rigidbodies.end() ? found->second : MakeBody(collider.transform(), b2_staticBody, nullptr);
    AddShapes(body, collider);
    colliders[&collider] = body;
    if (found != rigidbodies.end()) ApplyMass(*found->first, body);
  }

  std::vector<Collider2D*> CollidersOf(const SceneObject& object) const {
    std::vector<Collider2D*> result;
    for (Collider2D* collider : object.GetComponents<Collider2D>()) {
      if (colliders.contains(collider)) result.push_back(collider);
    }
    return result;
  }

  // Box2D takes densities; the body gets the mass the component asks for.
  static void ApplyMass(const Rigidbody2D& rigidbody, b2Body* body) {
    // Back to the mass from densities first, or the ratio below would start from an earlier
    // override.
    body->ResetMassData();
    if (body->GetType() != b2_dynamicBody || rigidbody.mass <= 0) return;
    b2MassData mass;
    body->GetMassData(&mass);
    if (mass.mass <= 0) return;
    // Inertia scales with mass: shapes of mass 2 that are to weigh 6 get three times the inertia.
    // This has to run before mass.mass is overwritten.
    mass.I *= rigidbody.mass / mass.mass;
    mass.mass = rigidbody.mass;
    body->SetMassData(&mass);
  }

  void SyncPoses() {
    for (auto& [body, record] : bodies) {
      Pose pose = PoseOf(*record.transform);
      // An unchanged pose is skipped, so a body at rest is neither reset nor woken.
      if (pose == record.last) continue;
      body->SetTransform(ToBox2D(pose.position), pose.degrees / kDegrees);
      // SetTransform does not wake a sleeping body, which could otherwise hang where it was put.
      body->SetAwake(true);
      record.last = pose;
    }
  }

  void WriteBackPoses() {
    for (auto& [body, record] : bodies) {
      if (body->GetType() != b2_dynamicBody) continue;
      Transform& transform = *record.transform;
      Vector3 parent = transform.parent() != nullptr ? transform.parent()->position() : Vector3{};
      b2Vec2 position = body->GetPosition();
      // With a parent at x 10, a body at x 12 gets local x 2. The local z stays, since the 2D
      // world has no depth.
      transform.localPosition = {position.x - parent.x, position.y - parent.y, transform.localPosition.z};
      transform.localEulerAngles.z = body->GetAngle() * kDegrees;
      // Read back through PoseOf instead of storing the body's pose: rounding in the subtraction
      // and the angle conversion could make the two differ, and the exact comparison in SyncPoses
      // would take that for a move by other code.
      record.last = PoseOf(transform);
    }
  }

  void CollectTouches(const std::unordered_map<b2Body*, b2Vec2>& velocities) {
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext()) {
      // The list also holds pairs whose bounding boxes overlap while the shapes do not.
      if (!contact->IsTouching()) continue;
      b2Fixture* fixtureA = contact->GetFixtureA();
      b2Fixture* fixtureB = contact->GetFixtureB();
      Touch touch;
      touch.a = ColliderOf(fixtureA);
      touch.b = ColliderOf(fixtureB);
      touch.rigidbodyA = bodies.at(fixtureA->GetBody()).rigidbody;
      touch.rigidbodyB = bodies.at(fixtureB->GetBody()).rigidbody;
      touch.trigger = fixtureA->IsSensor() || fixtureB->IsSensor();
      // Taken from before the step, since solving the contact has already changed the bodies'
      // present velocities.
      touch.velocityA = FromBox2D(velocities.at(fixtureA->GetBody()));
      touch.velocityB = FromBox2D(velocities.at(fixtureB->GetBody()));
      // Sensors have no manifold, so trigger touches go without points.
      if (!touch.trigger) {
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        for (int i = 0; i < contact->GetManifold()->pointCount; ++i) {
          // Box2D's normal points from A to B.
          touch.contactsOnA.push_back({FromBox2D(manifold.points[i]), FromBox2D(-manifold.normal), manifold.separations[i]});
        }
      }
      tracker.Touching(std::move(touch));
    }
  }
};

PhysicsWorld2D& PhysicsWorld2D::Current() {
  Engine::Impl& engine = Engine::Current().internals();
  // Made on first use and owned by the engine, so each engine has a world of its own.
  if (engine.physics2D == nullptr) engine.physics2D = std::make_unique<PhysicsWorld2D>();
  return *engine.physics2D;
}

PhysicsWorld2D::PhysicsWorld2D() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld2D::~PhysicsWorld2D() = default;

void PhysicsWorld2D::Add(Rigidbody2D& rigidbody) {
  if (impl_->rigidbodies.contains(&rigidbody)) return;
  b2Body* body = impl_->MakeBody(rigidbody.transform(), BodyTypeOf(rigidbody.bodyType), &rigidbody);
  // Must precede the loop: PlaceShapes looks the body up in this map and would otherwise put the
  // colliders back onto static bodies.
  impl_->rigidbodies[&rigidbody] = body;
  for (Collider2D* collider : impl_->CollidersOf(rigidbody.sceneObject())) impl_->PlaceShapes(*collider);
  Impl::ApplyMass(rigidbody, body);
}

void PhysicsWorld2D::Remove(Rigidbody2D& rigidbody) {
  auto found = impl_->rigidbodies.find(&rigidbody);
  if (found == impl_->rigidbodies.end()) return;
  b2Body* body = found->second;
  // Erased first so that PlaceShapes, called below, no longer finds this body even if the
  // component still counts as enabled.
  impl_->rigidbodies.erase(found);
  std::vector<Collider2D*> moved;
  for (auto& [collider, on] : impl_->colliders) {
    if (on == body) moved.push_back(collider);
  }
  // Without its entry, the RemoveShapes inside PlaceShapes returns at once; with it, that call
  // would reach into the destroyed body.
  for (Collider2D* collider : moved) impl_->colliders.erase(collider);
  impl_->DestroyBody(body);
  // Its colliders stay in the world as static ones.
  for (Collider2D* collider : moved) impl_->PlaceShapes(*collider);
}

void PhysicsWorld2D::Add(Collider2D& collider) { impl_->PlaceShapes(collider); }

void PhysicsWorld2D::Remove(Collider2D& collider) {
  impl_->RemoveShapes(collider);
  // Done here and not when a Rigidbody2D leaves: pairs are keyed by collider, so they can outlast
  // a change of body.
  impl_->tracker.Forget(collider);
}

bool PhysicsWorld2D::Contains(const Rigidbody2D& body) const { return impl_->rigidbodies.contains(&body); }

Vector2 PhysicsWorld2D::Velocity(const Rigidbody2D& rigidbody) const {
  auto found = impl_->rigidbodies.find(&rigidbody);
  if (found == impl_->rigidbodies.end()) return {};
  b2Vec2 velocity = found->second->GetLinearVelocity();
  return {velocity.x, velocity.y};
}

void PhysicsWorld2D::SetVelocity(Rigidbody2D& rigidbody, Vector2 velocity) {
  auto found = impl_->rigidbodies.find(&rigidbody);
  if (found == impl_->rigidbodies.end()) return;
  found->second->SetLinearVelocity(ToBox2D(velocity));
  found->second->SetAwake(true);
}

void PhysicsWorld2D::Step(float deltaTime) {
  if (b2Vec2 gravity = ToBox2D(Physics2D::gravity); gravity != impl_->world.GetGravity()) {
    // Resting bodies sleep; a new gravity must reach them.
    impl_->world.SetGravity(gravity);
    for (auto& [body, record] : impl_->bodies) body->SetAwake(true);
  }
  // Moved transforms have to go in before the solver runs, or WriteBackPoses would overwrite them
  // with the old course of a dynamic body.
  impl_->SyncPoses();
  std::unordered_map<b2Body*, b2Vec2> velocities;
  for (auto& [body, record] : impl_->bodies) velocities[body] = body->GetLinearVelocity();
  impl_->world.Step(deltaTime, 8, 3);
  impl_->WriteBackPoses();
  impl_->CollectTouches(velocities);
  // Comes last because handlers may add or remove bodies, which Box2D does not allow inside its
  // Step and which would upset the walks over bodies and contacts above.
  impl_->tracker.Dispatch();
}

}  // namespace tilehaven

// ---- queries -----------------------------------------------------------------------------

namespace tilehaven {
namespace {

// A capsule's three fixtures would otherwise list their collider up to three times.
void AddOnce(std::vector<Collider2D*>& colliders, Collider2D* collider) {
  if (std::find(colliders.begin(), colliders.end(), collider) == colliders.end()) colliders.push_back(collider);
}

// Box2D reports fixtures in no order; returning the fraction clips the ray to the nearest.
struct RayHits : b2RayCastCallback {
  bool all = false;
  float length = 0;
  std::vector<RaycastHit2D> hits;
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    RaycastHit2D hit;
    hit.collider = ColliderOf(fixture)->handle();
    hit.point = {point.x, point.y};
    hit.normal = {normal.x, normal.y};
    hit.fraction = fraction;
    hit.distance = fraction * length;
    // For a nearest-hit ray each report lies within the ray as clipped so far, so the newest
    // replaces the one before.
    if (!all) hits.clear();
    hits.push_back(std::move(hit));
    // Returning 1 keeps the whole ray. Hits are then per fixture, so one capsule can appear more
    // than once.
    return all ? 1 : fraction;
  }
};

// The fixtures whose bounding boxes meet the box, then those whose shape meets `shape`.
struct ShapeOverlaps : b2QueryCallback {
  const b2Shape* shape = nullptr;
  b2Transform placement;
  std::vector<Collider2D*> colliders;
  bool ReportFixture(b2Fixture* fixture) override {
    const b2Body* body = fixture->GetBody();
    for (int child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
      if (b2TestOverlap(shape, 0, fixture->GetShape(), child, placement, body->GetTransform())) {
        AddOnce(colliders, ColliderOf(fixture));
        break;
      }
    }
    return true;
  }
};

}  // namespace

std::vector<RaycastHit2D> PhysicsWorld2D::Raycast(Vector2 origin, Vector2 direction, float distance, bool all) {
  float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // The negated test refuses NaN along with zero and negative distances.
  if (length == 0 || !(distance > 0)) return {};
  constexpr float kFar = 1e6f;  // Box2D needs an end point
  distance = std::min(distance, kFar);
  b2Vec2 from = ToBox2D(origin);
  // The direction need not have unit length: (3, 4) with distance 10 gives the offset (6, 8).
  b2Vec2 to = from + (distance / length) * ToBox2D(direction);
  impl_->SyncPoses();
  RayHits hits;
  hits.all = all;
  hits.length = distance;
  impl_->world.RayCast(&hits, from, to);
  std::sort(hits.hits.begin(), hits.hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
  return std::move(hits.hits);
}

std::vector<Collider2D*> PhysicsWorld2D::OverlapPoint(Vector2 point) {
  impl_->SyncPoses();
  struct PointQuery : b2QueryCallback {
    b2Vec2 point;
    std::vector<Collider2D*> colliders;
    bool ReportFixture(b2Fixture* fixture) override {
      if (fixture->TestPoint(point)) AddOnce(colliders, ColliderOf(fixture));
      return true;
    }
  } query;
  query.point = ToBox2D(point);
  // A box without extent finds the fixtures whose bounds hold the point; TestPoint then asks the
  // shape itself.
  b2AABB box{query.point, query.point};
  impl_->world.QueryAABB(&query, box);
  return std::move(query.colliders);
}

namespace {

std::vector<Collider2D*> Overlapping(b2World& world, const b2Shape& shape, const b2Transform& placement) {
  ShapeOverlaps query;
  query.shape = &shape;
  query.placement = placement;
  b2AABB box;
  shape.ComputeAABB(&box, placement, 0);
  world.QueryAABB(&query, box);
  return std::move(query.colliders);
}

}  // namespace

std::vector<Collider2D*> PhysicsWorld2D::OverlapCircle(Vector2 center, float radius) {
  // Radius 0 is allowed and tests a point; negative values and NaN find nothing.
  if (!(radius >= 0)) return {};
  impl_->SyncPoses();
  b2CircleShape circle;
  circle.m_radius = radius;
  return Overlapping(impl_->world, circle, b2Transform(ToBox2D(center), b2Rot(0)));
}

std::vector<Collider2D*> PhysicsWorld2D::OverlapBox(Vector2 center, Vector2 size, float degrees) {
  // A side of zero would make a degenerate polygon, so both must be positive.
  if (!(size.x > 0 && size.y > 0)) return {};
  impl_->SyncPoses();
  b2PolygonShape box;
  box.SetAsBox(size.x / 2, size.y / 2);
  return Overlapping(impl_->world, box, b2Transform(ToBox2D(center), b2Rot(degrees / kDegrees)));
}

}  // namespace tilehaven
