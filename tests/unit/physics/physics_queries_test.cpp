// Rays, overlap tests and the character controller's sweeps against the real Bullet and Box2D
// worlds, between steps and after transforms moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/collider_2d.h"
#include "platform/physics/physics_world_2d.h"
#include "platform/physics/physics_world_3d.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene_object.h"
#include "platform/templates/template_instantiator.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

// Checks ray casts, overlap tests and controller moves against colliders that each test places
// itself. Place leaves its object inactive so that a test can set the shape's fields, and Enable
// then activates it. Queries go to the current 3D or 2D world, and results are compared by object
// name, distance or count. No test here steps the simulation, so what the queries see follows from
// activation and the transforms alone.
class PhysicsQueriesTest : public test::EngineTest {
 protected:
  // The returned component sits on an object that is still inactive, so a test must call Enable
  // once the fields are set, or the shape takes no part in queries.
  template <class Shape>
  Shape& Place(const char* name, Vector3 at) {
    SceneObject& object = SceneObject::Create(name);
    // Switched off before the component is added, so the collider does not go live with its
    // default fields.
    object.SetActive(false);
    object.transform().localPosition = at;
    Shape& shape = object.AddComponent<Shape>();
    return shape;
  }
  static void Enable(Component& component) { component.sceneObject().SetActive(true); }

  // Keeps the order in which the world returned the colliders. Tests expecting several names
  // therefore sort them or compare only the count.
  template <class C>
  static std::vector<std::string> Names(const std::vector<C*>& colliders) {
    std::vector<std::string> names;
    for (C* collider : colliders) names.push_back(collider->sceneObject().name());
    return names;
  }
  // An empty handle gives a readable text, so a wrong hit fails the comparison instead of
  // dereferencing null.
  static std::string Name(const Handle<Component>& collider) {
    return collider.get() != nullptr ? collider->sceneObject().name() : "(none)";
  }
};

TEST_F(PhysicsQueriesTest, RaysAndOverlapsIn3DSeeEveryShapeWhereItsTransformIsNow) {
  // The radius keeps its default of 0.5, so the sphere spans z = 4.5 to 5.5.
  Enable(Place<SphereCollider>("Near", {0, 0, 5}));
  auto& far = Place<BoxCollider>("Far", {0, 0, 10});
  // The size is the full edge length: the box spans z = 9 to 11.
  far.size = {2, 2, 2};
  Enable(far);
  auto& zone = Place<SphereCollider>("Zone", {0, 0, 20});
  zone.isTrigger = true;
  Enable(zone);
  PhysicsWorld3D& world = PhysicsWorld3D::Current();

  // The direction has length 2, yet the distance comes back in world units, 4.5 and not 2.25. With
  // false as the last argument only the closest hit is returned, although Far lies on the same
  // ray.
  std::vector<RaycastHit> nearest = world.Raycast({0, 0, 0}, {0, 0, 2}, kInfiniteDistance, false);
  ASSERT_EQ(nearest.size(), 1u);
  EXPECT_EQ(Name(nearest[0].collider), "Near");
  EXPECT_NEAR(nearest[0].distance, 4.5f, 1e-3f) << "a unit sphere's surface; the direction need not be a unit";
  EXPECT_NEAR(nearest[0].normal.z, -1.0f, 1e-3f);
  EXPECT_NEAR(nearest[0].point.z, 4.5f, 1e-3f);

  // With true every hit is returned, ordered by distance: Near at 4.5, Far at 9, then Zone.
  std::vector<RaycastHit> all = world.Raycast({0, 0, 0}, {0, 0, 1}, kInfiniteDistance, true);
  ASSERT_EQ(all.size(), 3u) << "triggers too";
  EXPECT_EQ(Name(all[1].collider), "Far");
  EXPECT_NEAR(all[1].distance, 9.0f, 1e-3f);
  EXPECT_EQ(Name(all[2].collider), "Zone");
  // The limit of 4.4 ends just before Near's surface at 4.5.
  EXPECT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, 4.4f, true).empty()) << "too short";
  EXPECT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 0}, 100, true).empty()) << "no direction";

  // Near ends at z = 5.5. A radius of 1.6 reaches back to 5.4 and touches it, while 1.4 stops at
  // 5.6. Far, starting at 9, is out of reach of both.
  EXPECT_EQ(Names(world.OverlapSphere({0, 0, 7}, 1.6f)), (std::vector<std::string>{"Near"}));
  EXPECT_EQ(Names(world.OverlapSphere({0, 0, 7}, 1.4f)), (std::vector<std::string>{}));
  // The second argument holds half extents, so 7.5 plus and minus 2.1 covers the end of Near at
  // 5.5 and the start of Far at 9.
  EXPECT_EQ(world.OverlapBox({0, 0, 7.5f}, {0.5f, 0.5f, 2.1f}, {}).size(), 2u) << "from z = 5.4 to 9.6";
  // The angles are in degrees. A quarter turn about x swings the long side onto y and leaves only
  // z = 7 to 8, inside the gap between the two shapes.
  EXPECT_TRUE(world.OverlapBox({0, 0, 7.5f}, {0.5f, 0.5f, 2.1f}, {90, 0, 0}).empty()) << "turned upright, it reaches neither";

  // Moved by its transform, no step since: the queries see it where it is.
  far.transform().localPosition = {0, 0, 3};
  // Far's front face is now at z = 2, ahead of Near's surface at 4.5, so it becomes the closest
  // hit.
  EXPECT_EQ(Name(world.Raycast({0, 0, 0}, {0, 0, 1}, kInfiniteDistance, false).at(0).collider), "Far");
  EXPECT_NEAR(world.Raycast({0, 0, 0}, {0, 0, 1}, kInfiniteDistance, false).at(0).distance, 2.0f, 1e-3f);
}

TEST_F(PhysicsQueriesTest, MeshCollidersAreTheirTrianglesWhenStaticAndTheirHullOnABody) {
  // A ramp: two triangles rising from z = 0 (y = 0) to z = 4 (y = 4), 4 wide; the last two
  // vertices, under its top edge, belong to no triangle.
  auto& ramp = Place<MeshCollider>("Ramp", {});
  ramp.vertices = {{-2, 0, 0}, {2, 0, 0}, {-2, 4, 4}, {2, 4, 4}, {-2, 0, 4}, {2, 0, 4}};
  // Each three indices form one triangle. Vertices 4 and 5 are left out, so they matter only once
  // the hull is built.
  ramp.triangles = {0, 1, 2, 1, 3, 2};
  Enable(ramp);
  PhysicsWorld3D& world = PhysicsWorld3D::Current();
  // The surface follows y = z, so a ray straight down at z = 1 lands at height 1.
  std::vector<RaycastHit> down = world.Raycast({0, 10, 1}, {0, -1, 0}, kInfiniteDistance, false);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_NEAR(down[0].point.y, 1.0f, 1e-3f);
  // The slope is 45 degrees, so the upward part of the unit normal is cos 45, about 0.7071.
  EXPECT_NEAR(down[0].normal.y, 0.7071f, 1e-3f);
  EXPECT_TRUE(world.Raycast({0, 10, 5}, {0, -1, 0}, kInfiniteDistance, false).empty()) << "beyond the ramp";
  // The sphere's centre is about 1.06 from the sloping surface, well beyond its radius of 0.1.
  // Triangles enclose no volume, so being beneath them is no overlap.
  EXPECT_TRUE(world.OverlapSphere({0, 0.5f, 2}, 0.1f).empty()) << "under the surface";

  // The same mesh, convex: its hull is a solid wedge.
  ramp.sceneObject().SetActive(false);
  // Changed while the object is inactive, so the collider comes back with the flag already set.
  ramp.convex = true;
  ramp.sceneObject().SetActive(true);
  // The hull takes in vertices 4 and 5 and fills y = 0 to 2 at z = 2, so the same sphere at y =
  // 0.5 is now inside.
  EXPECT_EQ(world.OverlapSphere({0, 0.5f, 2}, 0.1f).size(), 1u) << "inside the hull";

  auto& empty = Place<MeshCollider>("Empty", {0, 0, 20});
  Enable(empty);
  EXPECT_TRUE(world.Raycast({0, 10, 20}, {0, -1, 0}, kInfiniteDistance, false).empty()) << "no vertices, no shape";
}

TEST_F(PhysicsQueriesTest, ACharacterControllerStopsOnTheGroundAndSlidesAlongAWall) {
  // Half a unit down with a height of 1 puts the top face at y = 0.
  auto& ground = Place<BoxCollider>("Ground", {0, -0.5f, 0});
  ground.size = {20, 1, 20};
  Enable(ground);
  auto& wall = Place<BoxCollider>("Wall", {3, 1, 0});
  // One unit thick around x = 3, so the face towards the player is at x = 2.5.
  wall.size = {1, 4, 20};
  Enable(wall);
  auto& zone = Place<BoxCollider>("Zone", {0, 1, 3});
  zone.size = {2, 2, 2};
  zone.isTrigger = true;
  Enable(zone);
  auto& controller = Place<CharacterController>("Player", {0, 3, 0});
  Enable(controller);

  // Of the 5 units asked for, only about 2 are travelled, from y = 3 to 1.
  EXPECT_EQ(controller.Move({0, -5, 0}), CollisionFlags::Below);
  EXPECT_TRUE(controller.isGrounded());
  EXPECT_NEAR(controller.transform().position().y, 1.0f, 0.02f) << "the capsule's bottom on the ground";

  // Diagonally into the wall: it stops at the wall and keeps the motion along it.
  EXPECT_EQ(controller.Move({4, 0, 2}), CollisionFlags::Sides);
  Vector3 at = controller.transform().position();
  EXPECT_NEAR(at.x, 2.0f, 0.02f) << "its radius off the wall's face at x = 2.5";
  // The whole z motion of 2 survives although x was cut from 4 to about 2.
  EXPECT_NEAR(at.z, 2.0f, 0.05f);
  EXPECT_FALSE(controller.isGrounded()) << "the last move touched only the wall";

  // Through the trigger: nothing stops it.
  EXPECT_EQ(controller.Move({-2, 0, 2}), CollisionFlags::None);
  // The move runs from about (2, 2) to (0, 4) in x and z, through the zone's x = -1 to 1 and z = 2
  // to 4.
  EXPECT_NEAR(controller.transform().position().z, 4.0f, 0.02f);
}

TEST_F(PhysicsQueriesTest, TemplatesPlaceMeshCollidersAndCharacterControllers) {
  InstantiateResult floor = InstantiateTemplate(R"({"format": 1, "root": {"name": "Floor", "components": [
    {"type": "MeshCollider", "fields": {"vertices": [[-5, 0, -5], [5, 0, -5], [0, 0, 5]], "triangles": [0, 1, 2]}}]}})",
                                                nullptr, "Floor.json");
  ASSERT_TRUE(floor.ok()) << floor.error;
  InstantiateResult player = InstantiateTemplate(R"({"format": 1, "root": {"name": "Player", "components": [
    {"type": "Transform", "fields": {"localPosition": [0, 5, 0]}},
    {"type": "CharacterController", "fields": {"radius": 0.25, "height": 1, "skinWidth": 0.02}}]}})",
                                                 nullptr, "Player.json");
  ASSERT_TRUE(player.ok()) << player.error;
  auto& controller = *player.root->GetComponent<CharacterController>();
  EXPECT_EQ(controller.Move({0, -10, 0}), CollisionFlags::Below);
  // Half of the height 1 plus the skin of 0.02 gives 0.52, which also shows that the template's
  // fields replaced the defaults.
  EXPECT_NEAR(controller.transform().position().y, 0.52f, 0.01f) << "half its height and its skin above the triangle";

  // A vertex with two numbers, an index count that is no multiple of three, and a negative index.
  // Each error must name the component whose field was refused.
  for (const char* bad : {R"("vertices": [[0, 0]])", R"("triangles": [0, 1])", R"("triangles": [0, -1, 2])"}) {
    InstantiateResult result = InstantiateTemplate(std::string(R"({"format": 1, "root": {"name": "Bad", "components": [
      {"type": "MeshCollider", "fields": {)") + bad + "}}]}}",
                                                   nullptr, "Bad.json");
    EXPECT_NE(result.error.find("MeshCollider."), std::string::npos) << bad << ": " << result.error;
  }
}

TEST_F(PhysicsQueriesTest, RaysAndOverlapsIn2D) {
  // Sets the size and trigger flag before Enable, in the same order as the 3D tests.
  auto makeBox = [this](const char* name, Vector3 at, Vector2 size, bool trigger) {
    auto& box = Place<BoxCollider2D>(name, at);
    box.size = size;
    box.isTrigger = trigger;
    Enable(box);
  };
  makeBox("Left", {-5, 0, 0}, {2, 2}, false);
  makeBox("Right", {5, 0, 0}, {2, 2}, false);
  makeBox("Sensor", {0, 5, 0}, {2, 2}, true);
  auto& circle = Place<CircleCollider2D>("Coin", {0, -5, 0});
  Enable(circle);
  PhysicsWorld2D& world = PhysicsWorld2D::Current();

  std::vector<RaycastHit2D> right = world.Raycast({0, 0}, {3, 0}, kInfiniteDistance, false);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(Name(right[0].collider), "Right");
  EXPECT_NEAR(right[0].distance, 4.0f, 1e-3f);
  EXPECT_NEAR(right[0].normal.x, -1.0f, 1e-3f);
  // An infinite distance counts as 1e6 units here, so a hit at 4 has the fraction 4 / 1e6.
  EXPECT_NEAR(right[0].fraction, 4.0f / 1e6f, 1e-6f) << "of the distance asked for, here the far end";
  // From x = -10 the ray enters Left at -6 and Right at 4, giving distances 4 and 14.
  EXPECT_EQ(world.Raycast({-10, 0}, {1, 0}, 20, true).size(), 2u);
  EXPECT_NEAR(world.Raycast({-10, 0}, {1, 0}, 20, true)[1].distance, 14.0f, 1e-3f);
  EXPECT_TRUE(world.Raycast({0, 0}, {1, 0}, 3.9f, false).empty());

  // Sensor spans y = 4 to 6. Overlap tests report triggers without being asked to.
  EXPECT_EQ(Names(world.OverlapPoint({0, 5.5f})), (std::vector<std::string>{"Sensor"}));
  EXPECT_TRUE(world.OverlapPoint({0, 0}).empty());
  // Coin's top is at y = -4.5. A radius of 0.75 reaches down to -4.55, while 0.65 ends at -4.45.
  EXPECT_EQ(Names(world.OverlapCircle({0, -3.8f}, 0.75f)), (std::vector<std::string>{"Coin"}));
  EXPECT_TRUE(world.OverlapCircle({0, -3.8f}, 0.65f).empty());
  EXPECT_EQ(Names(world.OverlapBox({0, 0}, {12.2f, 1}, 0)).size(), 2u) << "Left and Right";
  std::vector<std::string> upright = Names(world.OverlapBox({0, 0}, {12.2f, 1}, 90));
  // Sorted so that the comparison does not depend on the order of the world's results.
  std::sort(upright.begin(), upright.end());
  EXPECT_EQ(upright, (std::vector<std::string>{"Coin", "Sensor"})) << "turned upright";

  circle.transform().localPosition = {0, 0, 0};
  // The origin was empty when queried above. Coin now covers it to a radius of 0.5, with no step
  // in between.
  EXPECT_EQ(Names(world.OverlapPoint({0.2f, 0})), (std::vector<std::string>{"Coin"})) << "where its transform is now";
}

}  // namespace
}  // namespace tilehaven
