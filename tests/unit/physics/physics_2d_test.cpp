// The 2D physics world stepped by the engine's fixed step (real Box2D): collision and trigger
// events of falling bodies, the collision record, shapes, body kinds and templates.
#include <gtest/gtest.h>

#include <regex>

#include "contact_log.h"
#include "platform/physics/collider_2d.h"
#include "platform/physics/physics_settings.h"
#include "platform/physics/rigidbody_2d.h"
#include "platform/templates/template_instantiator.h"
#include "support/engine_fixture.h"

namespace tilehaven {
namespace {

using test::ContactLog;

// Builds small scenes, runs them through engine frames and compares the contact events that arrive
// on both sides of a pair. The helpers add colliders, body and log to an inactive object and then
// activate it, and FramesUntil steps the engine until a given event is logged. Tests then run some
// more frames and match the log's Summary against a pattern, which shows missing, repeated or
// misplaced events. Gravity is one setting for the whole world, and groundLog points into the
// object made by the latest Ground call.
class Physics2DTest : public test::EngineTest {
 protected:
  // Physics components read their settings when they join the world: build inactive, then
  // activate.
  static SceneObject& Inactive(const char* name, Vector3 at = {}) {
    SceneObject& object = SceneObject::Create(name);
    object.SetActive(false);
    object.transform().localPosition = at;
    return object;
  }
  // A static box 10 wide and 1 high whose top is at y = 0.5.
  SceneObject& Ground() {
    SceneObject& ground = Inactive("Ground");
    ground.AddComponent<BoxCollider2D>().size = {10, 1};
    // The pointer is valid only while this ground exists, and the next call to Ground replaces it.
    groundLog = &ground.AddComponent<ContactLog>();
    ground.SetActive(true);
    return ground;
  }
  // A body at (x, y) with the collider `T` in its default size.
  template <class T>
  SceneObject& Falling(const char* name, float y, RigidbodyType2D type = RigidbodyType2D::Dynamic, float x = 0) {
    SceneObject& body = Inactive(name, {x, y, 0});
    body.AddComponent<Rigidbody2D>().bodyType = type;
    body.AddComponent<T>();
    body.AddComponent<ContactLog>();
    // Activation comes last so that the log is already in place when the first contact is
    // delivered.
    body.SetActive(true);
    return body;
  }
  // Runs frames until `log` has an event of `kind`, at most `frames`.
  bool FramesUntil(const ContactLog& log, ContactKind kind, int frames = 120) {
    // The search covers the whole log, so an event of this kind from before the call also counts.
    // To wait for a second one, a test would need a new log.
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

TEST_F(Physics2DTest, ABodyFallingOntoAStaticBoxGetsEnterThenAStayEveryStepThenExitOnce) {
  Ground();
  SceneObject& ball = Falling<CircleCollider2D>("Ball", 3);
  ContactLog& log = *ball.GetComponent<ContactLog>();
  // An ASSERT, because front() and back() below need a log that is not empty.
  ASSERT_TRUE(FramesUntil(log, ContactKind::CollisionEnter));
  Frames(30);
  // The box's top at 0.5 plus the ball's radius of 0.5 gives a centre at 1.0.
  EXPECT_NEAR(ball.transform().localPosition.y, 1.0f, 0.05f) << "resting on the box";

  // The body follows a position written to its transform, which breaks the contact and brings the
  // exit. The height keeps the ball from landing again within ten frames, which would add a second
  // Enter.
  ball.transform().localPosition = {0, 10, 0};  // moved away by other code
  Frames(10);
  for (const ContactLog* side : {&log, groundLog}) {
    // Summary writes a run of one without a count, so the number after Stay is optional.
    EXPECT_TRUE(std::regex_match(side->Summary(), std::regex("Enter Stay(\\*\\d+)? Exit"))) << side->Summary();
    EXPECT_TRUE(side->OnePerStep());
    EXPECT_TRUE(side->EveryStep()) << "a stay in every step while touching";
  }
  EXPECT_EQ(log.contacts.front().other, "Ground");
  EXPECT_EQ(groundLog->contacts.front().other, "Ball");

  // The record of the impact, as each side sees it.
  const Collision& hit = *log.contacts.front().collision;
  ASSERT_NE(dynamic_cast<const Collision2D*>(&hit), nullptr);
  ASSERT_FALSE(hit.contacts.empty());
  // The normal points from the other object towards the receiver, so the ground sees the same
  // impact with the opposite sign.
  EXPECT_GT(hit.contacts[0].normal.y, 0.99f) << "from the ground towards the ball";
  EXPECT_NEAR(hit.contacts[0].point.y, 0.5f, 0.05f);
  // The ground's velocity is zero and the ball's y velocity is negative, so the difference is
  // positive.
  EXPECT_GT(hit.relativeVelocity.y, 1.0f) << "the ground's velocity minus the falling ball's";
  // The record describes the other side: a collider without a body leaves this null, while the
  // ground's record names the ball's body.
  EXPECT_EQ(hit.rigidbody.get(), nullptr) << "the ground has no body";
  EXPECT_EQ(hit.collider.get(), engine->FindObject("Ground")->GetComponent<BoxCollider2D>());
  const Collision& seen = *groundLog->contacts.front().collision;
  EXPECT_LT(seen.contacts[0].normal.y, -0.99f);
  EXPECT_EQ(seen.rigidbody.get(), ball.GetComponent<Rigidbody2D>());
  // An exit still carries a collision record, so only its list of points must be checked before
  // use.
  EXPECT_TRUE(log.contacts.back().collision->contacts.empty()) << "an exit has no contact points";
}

TEST_F(Physics2DTest, AStaticTriggerZoneReportsTriggerEventsWithTheOtherColliderAndDoesNotStopTheBody) {
  SceneObject& zone = Inactive("Zone");
  auto& box = zone.AddComponent<BoxCollider2D>();
  box.size = {4, 1};
  box.isTrigger = true;
  ContactLog& zoneLog = zone.AddComponent<ContactLog>();
  zone.SetActive(true);
  SceneObject& ball = Falling<CircleCollider2D>("Ball", 2);
  ContactLog& log = *ball.GetComponent<ContactLog>();
  ASSERT_TRUE(FramesUntil(log, ContactKind::TriggerExit));
  // The zone reaches down to -0.5 and the ball's radius is 0.5, so the ball leaves it once its
  // centre is below -1.0.
  EXPECT_LT(ball.transform().localPosition.y, -1.0f) << "it fell through";
  for (const ContactLog* side : {&log, &zoneLog}) {
    // The stay is optional because a fast body may be inside for too few steps to get one.
    EXPECT_TRUE(std::regex_match(side->Summary(), std::regex("TriggerEnter (TriggerStay(\\*\\d+)? )?TriggerExit"))) << side->Summary();
    EXPECT_TRUE(side->OnePerStep());
    // Trigger events carry no collision record, so a handler must look at the kind before it reads
    // one.
    for (const auto& contact : side->contacts) EXPECT_EQ(contact.collision, nullptr);
  }
  EXPECT_EQ(zoneLog.contacts.front().other, "Ball");
}

TEST_F(Physics2DTest, EveryShapeCollidesOnceAPairAndStep) {
  struct Case {
    const char* label;
    std::function<void(SceneObject&)> shape;
    float restingY;  // of the object's position
  };
  // The resting height is the ground's top, 0.5, plus the distance from the object's position down
  // to the lowest point of its shape. The box is 2 high, so 0.5 + 1 = 1.5. The polygon's lowest
  // points are at its own y = 0, so it rests at 0.5. The offset circle reaches 1 + 0.25 below its
  // object, which gives 1.75.
  const Case cases[] = {
      {"box",
       [](SceneObject& o) {
         o.AddComponent<BoxCollider2D>().size = {1, 2};
       },
       1.5f},
      {"polygon",
       [](SceneObject& o) {
         o.AddComponent<PolygonCollider2D>().points = {{-1, 0}, {1, 0}, {0, 1}};
       },
       0.5f},
      {"capsule of three shapes",
       [](SceneObject& o) {
         o.AddComponent<CapsuleCollider2D>().size = {0.5f, 2};
       },
       1.5f},
      {"offset circle",
       [](SceneObject& o) {
         auto& circle = o.AddComponent<CircleCollider2D>();
         circle.offset = {0, -1};
         circle.radius = 0.25f;
       },
       1.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SceneObject& ground = Ground();
    SceneObject& body = Inactive("Body", {0, 4, 0});
    body.AddComponent<Rigidbody2D>();
    c.shape(body);
    ContactLog& log = body.AddComponent<ContactLog>();
    body.SetActive(true);
    ASSERT_TRUE(FramesUntil(log, ContactKind::CollisionEnter));
    Frames(40);
    EXPECT_NEAR(body.transform().localPosition.y, c.restingY, 0.06f);
    // A second Enter here would mean that parts of one collider were reported as separate pairs.
    EXPECT_TRUE(std::regex_match(log.Summary(), std::regex("Enter Stay(\\*\\d+)?"))) << log.Summary();
    EXPECT_TRUE(log.OnePerStep());
    // Both objects go before the next case, whose body would otherwise fall onto this one.
    // groundLog dangles until Ground sets it again.
    DestroyImmediate(ground);
    DestroyImmediate(body);
  }
}

TEST_F(Physics2DTest, BodyKindsAndGravityDecideWhatMovesAndWhatTouches) {
  Physics2D::gravity = {0, 0};
  Ground();
  SceneObject& floating = Falling<CircleCollider2D>("Floating", 3);
  Frames(10);
  // Exact equality holds because nothing should move the body at all.
  EXPECT_EQ(floating.transform().localPosition.y, 3.0f) << "no gravity";

  // A kinematic body moved by its transform into the static box: no pair without a dynamic body.
  SceneObject& kinematic = Falling<BoxCollider2D>("Kinematic", 3, RigidbodyType2D::Kinematic, 5);
  // The box's centre lies on the ground's top, so its lower half is inside the ground and only the
  // body kinds can keep the pair from being reported.
  kinematic.transform().localPosition = {0, 0.5f, 0};
  Frames(5);
  EXPECT_TRUE(kinematic.GetComponent<ContactLog>()->contacts.empty());
  EXPECT_EQ(kinematic.transform().localPosition.y, 0.5f) << "nothing moves it but its transform";

  // It holds up a dynamic body: both told.
  Physics2D::gravity = {0, -9.81f};
  // Gravity is changed while the ball already exists, so the world has to use the new value for
  // existing bodies. The kinematic box stands above the ground's top, so the ball reaches it
  // first.
  ContactLog& floatingLog = *floating.GetComponent<ContactLog>();
  ASSERT_TRUE(FramesUntil(floatingLog, ContactKind::CollisionEnter)) << "the floating ball falls onto the kinematic box";
  EXPECT_EQ(floatingLog.contacts.front().other, "Kinematic");
  EXPECT_FALSE(kinematic.GetComponent<ContactLog>()->contacts.empty());
}

TEST_F(Physics2DTest, DisablingAColliderEndsItsPairsSilentlyAndEnablingItStartsThemAgain) {
  Ground();
  SceneObject& ball = Falling<CircleCollider2D>("Ball", 1.2f);
  ContactLog& log = *ball.GetComponent<ContactLog>();
  ASSERT_TRUE(FramesUntil(log, ContactKind::CollisionEnter));
  ball.GetComponent<Rigidbody2D>()->SetEnabled(false);  // its collider becomes a static one: no dynamic body
  Frames(3);
  ball.GetComponent<Rigidbody2D>()->SetEnabled(true);
  Frames(3);
  ball.GetComponent<CircleCollider2D>()->SetEnabled(false);
  Frames(3);
  ball.GetComponent<CircleCollider2D>()->SetEnabled(true);
  Frames(3);
  // Switching the body off gives the Exit, and switching it on gives the second Enter. Switching
  // the collider off adds nothing, so the third Enter follows without an Exit before it. Code that
  // counts enters against exits must allow for that.
  EXPECT_TRUE(std::regex_match(log.Summary(), std::regex("Enter (Stay(\\*\\d+)? )?Exit Enter (Stay(\\*\\d+)? )?Enter Stay(\\*\\d+)?")))
      << log.Summary();
}

// A handler that destroys the other object at once must leave the world and the rest of the
// step's delivery consistent.
class Destroyer : public Component {
 protected:
  void OnContact(const ContactEvent& contact) override {
    // The object disappears while the step's events are still being delivered, and the ball's own
    // log goes with it.
    if (contact.kind == ContactKind::CollisionEnter) DestroyImmediate(contact.otherCollider->sceneObject());
  }
};

TEST_F(Physics2DTest, AHandlerMayDestroyTheOtherObject) {
  SceneObject& ground = Ground();
  ground.AddComponent<Destroyer>();
  // A handle instead of a reference, because the ball is destroyed during the test and must still
  // be asked whether it is alive.
  tilehaven::Handle<SceneObject> ball = Falling<CircleCollider2D>("Ball", 2).handle();
  ASSERT_TRUE(FramesUntil(*groundLog, ContactKind::CollisionEnter));
  Frames(5);
  EXPECT_FALSE(ball.alive());
  // No Stay or Exit follows for an object that has been destroyed.
  EXPECT_EQ(groundLog->Summary(), "Enter");
  EXPECT_TRUE(Exceptions().empty());
}

TEST_F(Physics2DTest, BodiesAndCollidersArePlacedByTemplates) {
  InstantiateResult ground = InstantiateTemplate(R"({"format": 1, "root": {"name": "Ground", "components": [
    {"type": "BoxCollider2D", "fields": {"size": [10, 1]}}]}})",
                                                 nullptr, "Ground.json");
  ASSERT_TRUE(ground.ok()) << ground.error;
  InstantiateResult ball = InstantiateTemplate(R"({"format": 1, "root": {"name": "Ball", "components": [
    {"type": "Transform", "fields": {"localPosition": [0, 3, 0]}},
    {"type": "Rigidbody2D", "fields": {"bodyType": "Dynamic", "mass": 2, "gravityScale": 1}},
    {"type": "CapsuleCollider2D", "fields": {"size": [2, 1], "direction": "Horizontal", "isTrigger": false, "offset": [0, 0]}},
    {"type": "PolygonCollider2D", "fields": {"points": [[0, 0], [1, 0], [0, 1]], "isTrigger": true}},
    {"type": "CircleCollider2D", "fields": {"radius": 0.5}}]}})",
                                               nullptr, "Ball.json");
  ASSERT_TRUE(ball.ok()) << ball.error;
  Frames(60);
  // The capsule is 1 high when lying, so its centre rests at 0.5 + 0.5 = 1.0. The circle of radius
  // 0.5 reaches equally low, and the polygon is a trigger that holds nothing up.
  EXPECT_NEAR(ball.root->transform().localPosition.y, 1.0f, 0.06f) << "resting on its horizontal capsule";

  InstantiateResult bad = InstantiateTemplate(R"({"format": 1, "root": {"name": "Bad", "components": [
    {"type": "PolygonCollider2D", "fields": {"points": [[0, 0], [1]]}}]}})",
                                              nullptr, "Bad.json");
  // The second point has one coordinate, and the error names the component and field to find it
  // by.
  EXPECT_NE(bad.error.find("PolygonCollider2D.points"), std::string::npos) << bad.error;

  SceneObject& flat = Inactive("Flat");
  // Three points are enough in number, but these lie on one line and enclose no area. The refusal
  // is logged on activation and the object stays without a shape.
  flat.AddComponent<PolygonCollider2D>().points = {{0, 0}, {1, 0}, {2, 0}};
  flat.SetActive(true);
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back().condition, "PolygonCollider2D Flat: needs 3 to 8 points of a convex polygon; it has no shape");
}

}  // namespace
}  // namespace tilehaven
