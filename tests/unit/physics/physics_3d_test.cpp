// The 3D physics world stepped by the engine's fixed step (real Bullet): collision and trigger
// events of falling bodies, the collision record, shapes, body kinds and templates.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "contact_log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_settings.h"
#include "platform/physics/rigidbody.h"
#include "platform/templates/template_instantiator.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

using test::ContactLog;

// Puts bodies, triggers and kinematic objects into a 3D world and checks the contact events logged
// on both sides. Falling takes a function that adds the colliders, so one helper serves single
// shapes, several shapes on one body and mixes of solid and trigger. Tests wait for a first event
// with FramesUntil, let the scene settle and then check heights and the order of events. Expected
// heights follow from the ground's top at y = 0.5.
class Physics3DTest : public test::EngineTest {
 protected:
  static SceneObject& Inactive(const char* name, Vector3 at = {}) {
    SceneObject& object = SceneObject::Create(name);
    object.SetActive(false);
    object.transform().localPosition = at;
    return object;
  }
  // A static box 10 x 1 x 10 whose top is at y = 0.5.
  SceneObject& Ground() {
    SceneObject& ground = Inactive("Ground");
    ground.AddComponent<BoxCollider>().size = {10, 1, 10};
    // Points into the ground just made, so it must not be used after that object is destroyed.
    groundLog = &ground.AddComponent<ContactLog>();
    ground.SetActive(true);
    return ground;
  }
  // A dynamic body at height `y`, shaped by `shape`.
  SceneObject& Falling(const char* name, float y, const std::function<void(SceneObject&)>& shape) {
    SceneObject& body = Inactive(name, {0, y, 0});
    body.AddComponent<Rigidbody>();
    // The shape function runs while the object is inactive, so the sizes and trigger flags it sets
    // are in place before the body joins the world.
    shape(body);
    body.AddComponent<ContactLog>();
    body.SetActive(true);
    return body;
  }
  // Has the signature Falling expects, so it can be passed by name for a ball of default size.
  static void Sphere(SceneObject& object) { object.AddComponent<SphereCollider>(); }

  bool FramesUntil(const ContactLog& log, ContactKind kind, int frames = 120) {
    // Looks through the log from its start, so an event that came before the call ends the wait
    // too.
    auto has = [&] {
      for (const auto& contact : log.contacts) {
        if (contact.kind == kind) return true;
      }
      return false;
    };
    return engine->RunUntil(has, static_cast<std::uint64_t>(frames));
  }

  ContactLog* groundLog = nullptr;
};

TEST_F(Physics3DTest, ABodyFallingOntoAStaticBoxGetsEnterThenAStayEveryStepThenExitOnce) {
  Ground();
  SceneObject& ball = Falling("Ball", 3, Sphere);
  ContactLog& log = *ball.GetComponent<ContactLog>();
  ASSERT_TRUE(FramesUntil(log, ContactKind::CollisionEnter));
  Frames(30);
  EXPECT_NEAR(ball.transform().localPosition.y, 1.0f, 0.05f) << "resting on the box";

  // Lifts the resting ball out of contact, far enough that it does not land again while the exit
  // is awaited.
  ball.transform().localPosition = {0, 10, 0};
  Frames(10);
  for (const ContactLog* side : {&log, groundLog}) {
    EXPECT_TRUE(std::regex_match(side->Summary(), std::regex("Enter Stay(\\*\\d+)? Exit"))) << side->Summary();
    EXPECT_TRUE(side->OnePerStep());
    EXPECT_TRUE(side->EveryStep()) << "a stay in every step while touching";
  }
  const Collision& hit = *log.contacts.front().collision;
  // The 2D world delivers a derived Collision2D; here the record must be of another type, so
  // handlers can tell the two worlds apart by a cast.
  EXPECT_EQ(dynamic_cast<const Collision2D*>(&hit), nullptr);
  ASSERT_FALSE(hit.contacts.empty());
  // The normal points towards the receiver of the event, and the ground's own record below has it
  // reversed.
  EXPECT_GT(hit.contacts[0].normal.y, 0.99f) << "from the ground towards the ball";
  EXPECT_NEAR(hit.contacts[0].point.y, 0.5f, 0.05f);
  EXPECT_GT(hit.relativeVelocity.y, 1.0f);
  EXPECT_EQ(hit.rigidbody.get(), nullptr);
  EXPECT_EQ(hit.collider.get(), engine->FindObject("Ground")->GetComponent<BoxCollider>());
  const Collision& seen = *groundLog->contacts.front().collision;
  EXPECT_LT(seen.contacts[0].normal.y, -0.99f);
  // The ground is told which body hit it, while the ball got null above because the ground has no
  // body.
  EXPECT_EQ(seen.rigidbody.get(), ball.GetComponent<Rigidbody>());
}

TEST_F(Physics3DTest, TriggersReportWithTheOtherColliderWhetherStaticOrCarriedByABody) {
  SceneObject& zone = Inactive("Zone");
  auto& box = zone.AddComponent<BoxCollider>();
  box.size = {4, 1, 4};
  box.isTrigger = true;
  ContactLog& zoneLog = zone.AddComponent<ContactLog>();
  zone.SetActive(true);
  SceneObject& ball = Falling("Ball", 2, Sphere);
  ContactLog& log = *ball.GetComponent<ContactLog>();
  ASSERT_TRUE(FramesUntil(log, ContactKind::TriggerExit));
  // The zone's underside is at -0.5 and the ball's radius is 0.5, so the exit comes when the
  // centre has passed -1.0.
  EXPECT_LT(ball.transform().localPosition.y, -1.0f) << "it fell through";
  for (const ContactLog* side : {&log, &zoneLog}) {
    EXPECT_TRUE(std::regex_match(side->Summary(), std::regex("TriggerEnter (TriggerStay(\\*\\d+)? )?TriggerExit"))) << side->Summary();
    // A null record is the rule for triggers on both sides, also for the ball, whose own collider
    // is solid.
    for (const auto& contact : side->contacts) EXPECT_EQ(contact.collision, nullptr);
  }

  // A body with a larger trigger sphere around its solid one: the trigger meets the ground first.
  DestroyImmediate(zone);
  // The ground takes the place of the zone, which had to go first or the sensing body would have
  // met it before the ground.
  Ground();
  // Falling from 4, the sensor of radius 1.5 touches the ground's top at a centre height of 2.0
  // and the solid sphere at 1.0. One body therefore logs a trigger event first and a collision
  // later, both with the same ground.
  SceneObject& sensing = Falling("Sensing", 4, [](SceneObject& object) {
    object.AddComponent<SphereCollider>();
    auto& sensor = object.AddComponent<SphereCollider>();
    sensor.radius = 1.5f;
    sensor.isTrigger = true;
  });
  ContactLog& sensingLog = *sensing.GetComponent<ContactLog>();
  ASSERT_TRUE(FramesUntil(sensingLog, ContactKind::CollisionEnter));
  ASSERT_FALSE(sensingLog.contacts.empty());
  EXPECT_EQ(sensingLog.contacts.front().kind, ContactKind::TriggerEnter);
  EXPECT_EQ(sensingLog.contacts.front().other, "Ground");
}

TEST_F(Physics3DTest, EveryShapeCollidesOnceAPairAndStep) {
  struct Case {
    const char* label;
    std::function<void(SceneObject&)> shape;
    float restingY;
  };
  // The resting height is 0.5 plus the distance from the object's position down to its lowest
  // point. A capsule standing along y reaches down 1 and rests at 1.5; lying along x it reaches
  // down only its radius, which gives 1.0. The offset sphere's lowest point is 0.75 above its
  // object, so the position ends at -0.25, below the ground's top. With two shapes the lower one
  // counts: the sphere reaches 0.25 + 0.5 = 0.75 down, past the box's 0.5, which gives 1.25.
  const Case cases[] = {
      {"box",
       [](SceneObject& o) {
         o.AddComponent<BoxCollider>().size = {1, 2, 1};
       },
       1.5f},
      {"capsule along y", [](SceneObject& o) { o.AddComponent<CapsuleCollider>(); }, 1.5f},
      {"capsule along x",
       [](SceneObject& o) {
         auto& capsule = o.AddComponent<CapsuleCollider>();
         // Direction is an axis index: 0 is x here, and the template test below uses 2 for z and
         // expects 3 to be refused.
         capsule.direction = 0;
       },
       1.0f},
      {"offset sphere",
       [](SceneObject& o) {
         auto& sphere = o.AddComponent<SphereCollider>();
         sphere.center = {0, 1, 0};
         sphere.radius = 0.25f;
       },
       -0.25f},
      {"two shapes, one pair",
       [](SceneObject& o) {
         o.AddComponent<BoxCollider>().size = {2, 1, 2};
         o.AddComponent<SphereCollider>().center = {0, -0.25f, 0};
       },
       1.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SceneObject& ground = Ground();
    SceneObject& body = Falling("Body", 4, c.shape);
    ContactLog& log = *body.GetComponent<ContactLog>();
    ASSERT_TRUE(FramesUntil(log, ContactKind::CollisionEnter));
    Frames(60);
    EXPECT_NEAR(body.transform().localPosition.y, c.restingY, 0.06f);
    // Two colliders on one body would show here as a second Enter if contacts were reported by
    // shape instead of by pair of objects.
    EXPECT_TRUE(std::regex_match(log.Summary(), std::regex("Enter Stay(\\*\\d+)?"))) << log.Summary();
    EXPECT_TRUE(log.OnePerStep());
    // The next case needs an empty drop zone, so neither the ground nor the settled body may stay.
    DestroyImmediate(ground);
    DestroyImmediate(body);
  }
}

TEST_F(Physics3DTest, KinematicBodiesMoveByTheirTransformAndBodiesWithoutGravityFloat) {
  Ground();
  SceneObject& floating = Inactive("Floating", {0, 3, 0});
  floating.AddComponent<Rigidbody>().useGravity = false;
  floating.AddComponent<SphereCollider>();
  ContactLog& floatingLog = floating.AddComponent<ContactLog>();
  floating.SetActive(true);
  // Starting at x = 5 keeps the box clear of the floating ball until the test moves it there.
  SceneObject& kinematic = Inactive("Kinematic", {5, 3, 0});
  kinematic.AddComponent<Rigidbody>().isKinematic = true;
  kinematic.AddComponent<BoxCollider>();
  ContactLog& kinematicLog = kinematic.AddComponent<ContactLog>();
  kinematic.SetActive(true);
  Frames(10);
  // Compared exactly, since neither a body without gravity nor a kinematic one should drift at
  // all.
  EXPECT_EQ(floating.transform().localPosition.y, 3.0f);
  EXPECT_EQ(kinematic.transform().localPosition.y, 3.0f);

  kinematic.transform().localPosition = {0, 0.5f, 0};  // into the static ground: no pair
  Frames(5);
  EXPECT_TRUE(kinematicLog.contacts.empty());
  // The box's top comes to 2.2 + 0.5 = 2.7, above the ball's lowest point at 3 - 0.5 = 2.5. The
  // ball does not fall, so this overlap alone makes the contact.
  kinematic.transform().localPosition = {0, 2.2f, 0};  // up against the floating ball
  ASSERT_TRUE(FramesUntil(floatingLog, ContactKind::CollisionEnter));
  EXPECT_EQ(floatingLog.contacts.front().other, "Kinematic");
  EXPECT_FALSE(kinematicLog.contacts.empty());
  EXPECT_EQ(kinematic.transform().localPosition.y, 2.2f) << "never pushed";
}

TEST_F(Physics3DTest, RemovingABodyOrAColliderLeavesTheWorldConsistent) {
  Ground();
  SceneObject& ball = Falling("Ball", 1.2f, Sphere);
  ContactLog& log = *ball.GetComponent<ContactLog>();
  ASSERT_TRUE(FramesUntil(log, ContactKind::CollisionEnter));
  // Without its enabled body the ball no longer counts as dynamic, and two static colliders form
  // no pair, so the contact with the ground ends.
  ball.GetComponent<Rigidbody>()->SetEnabled(false);
  Frames(3);
  ball.GetComponent<Rigidbody>()->SetEnabled(true);
  Frames(3);
  ball.GetComponent<SphereCollider>()->SetEnabled(false);
  Frames(3);
  ball.GetComponent<SphereCollider>()->SetEnabled(true);
  Frames(3);
  // The Exit comes from disabling the body. Disabling the collider ends the pair without an event,
  // so the last two Enters have no Exit between them.
  EXPECT_TRUE(std::regex_match(log.Summary(), std::regex("Enter (Stay(\\*\\d+)? )?Exit Enter (Stay(\\*\\d+)? )?Enter Stay(\\*\\d+)?")))
      << log.Summary();
  // The ball is destroyed while it touches the ground, and the two frames after it would bring out
  // a pair that still referred to it.
  DestroyImmediate(ball);
  Frames(2);
  EXPECT_TRUE(Exceptions().empty());
}

TEST_F(Physics3DTest, BodiesAndCollidersArePlacedByTemplatesAndGravityIsTheWorlds) {
  // With gravity along -z the wall's face at z = 0.5 acts as the floor, which also shows that no
  // axis is built in as down. It is set before the bodies are made.
  Physics::gravity = {0, 0, -9.81f};
  InstantiateResult wall = InstantiateTemplate(R"({"format": 1, "root": {"name": "Wall", "components": [
    {"type": "BoxCollider", "fields": {"size": [10, 10, 1], "center": [0, 0, 0], "isTrigger": false}}]}})",
                                               nullptr, "Wall.json");
  ASSERT_TRUE(wall.ok()) << wall.error;
  InstantiateResult ball = InstantiateTemplate(R"({"format": 1, "root": {"name": "Ball", "components": [
    {"type": "Transform", "fields": {"localPosition": [0, 0, 3]}},
    {"type": "Rigidbody", "fields": {"mass": 2, "useGravity": true, "isKinematic": false}},
    {"type": "CapsuleCollider", "fields": {"radius": 0.5, "height": 2, "direction": 2}},
    {"type": "SphereCollider", "fields": {"radius": 0.5}}]}})",
                                               nullptr, "Ball.json");
  ASSERT_TRUE(ball.ok()) << ball.error;
  Frames(90);
  // The capsule lies along z with a height of 2, so it reaches 1 towards the wall and stops at 0.5
  // + 1 = 1.5. The sphere of radius 0.5 is too small to touch.
  EXPECT_NEAR(ball.root->transform().localPosition.z, 1.5f, 0.06f) << "fell along z onto the wall, on the end of its capsule";

  InstantiateResult bad = InstantiateTemplate(R"({"format": 1, "root": {"name": "Bad", "components": [
    {"type": "CapsuleCollider", "fields": {"direction": 3}}]}})",
                                              nullptr, "Bad.json");
  // A direction of 3 is one past the last axis, and the template reports it as an error that names
  // the field.
  EXPECT_NE(bad.error.find("CapsuleCollider.direction"), std::string::npos) << bad.error;
}

}  // namespace
}  // namespace tilehaven
