// Trigger and collision functions of Lua-bound behaviours, from real Box2D and Bullet steps of
// bodies and colliders placed by templates.
#include <gtest/gtest.h>

#include <algorithm>

#include "behaviour_fixture.h"

namespace OrvoGameLuaFramework {
namespace {

using test::BehaviourTest;
using tilehaven::SceneObject;
using Strings = std::vector<std::string>;

// Records every enter and exit with what it was given; stays are counted.
constexpr const char* kContactsClass = R"(
  events, stays = {}, {}
  local Contacts = {}
  Contacts.__index = Contacts
  function Contacts.new() return setmetatable({}, Contacts) end
  local function describe(arg)
    if arg.contacts == nil then return arg.sceneObject.name end  -- the other collider
    local first = arg.contacts[1]
    return ('%s points=%d normalY=%.0f closing=%s body=%s'):format(arg.gameObject.name, #arg.contacts,
      first and first.normal.y or 0, tostring(math.abs(arg.relativeVelocity.y) > 1), tostring(arg.rigidbody ~= nil))
  end
  for _, kind in ipairs({'Trigger', 'Collision'}) do
    for _, phase in ipairs({'Enter', 'Stay', 'Exit'}) do
      for _, suffix in ipairs({'', '2D'}) do
        local name = 'On' .. kind .. phase .. suffix
        Contacts[name] = function(self, arg)
          local who = self.gameObject.name
          if phase == 'Stay' then stays[who] = (stays[who] or 0) + 1 return end
          events[#events + 1] = who .. ':' .. name .. ' ' .. describe(arg)
        end
      end
    end
  end
  return Contacts
)";

// Holds what differs between the two physics engines, so that one test body can run for both. The
// component names and the size are pasted into the templates as JSON text, which is why groundSize
// is a string with one number for each dimension.
struct Kinds {
  const char* suffix;  // of the Lua function names
  const char* body;
  const char* box;
  const char* ball;
  const char* groundSize;
};
constexpr Kinds k2D{"2D", "Rigidbody2D", "BoxCollider2D", "CircleCollider2D", "[10, 1]"};
constexpr Kinds k3D{"", "Rigidbody", "BoxCollider", "SphereCollider", "[10, 1, 10]"};

// A fragment for a components array. Inside the tests the fixture's member Behaviour(object) hides
// this function, so it is called only from the template builders below.
std::string Behaviour() {
  return R"({"type": "LuaBehaviour", "fields": {"projectName": "OrvoGameLuaFramework", "luaFileName": "Contacts"}})";
}

// The box has a collider but no body, so it stays where it is placed. This is also why the ball's
// collision records end in body=false.
std::string Box(const Kinds& kinds, const char* name, bool trigger) {
  return R"({"format": 1, "root": {"name": ")" + std::string(name) + R"(", "components": [
    {"type": ")" +
         kinds.box + R"(", "fields": {"size": )" + kinds.groundSize + R"(, "isTrigger": )" + (trigger ? "true" : "false") + "}}, " +
         Behaviour() + "]}}";
}

// The ball starts at height 3 above the box, which is placed without a position of its own, and
// its body makes it fall. In the trigger runs it passes through; in the collision runs it lands.
std::string Ball(const Kinds& kinds) {
  return R"({"format": 1, "root": {"name": "Ball", "components": [
    {"type": "Transform", "fields": {"localPosition": [0, 3, 0]}},
    {"type": ")" +
         std::string(kinds.body) + R"("}, {"type": ")" + kinds.ball + R"("}, )" + Behaviour() + "]}}";
}

TEST_F(BehaviourTest, TriggerAndCollisionFunctionsGetTheOtherColliderOrTheCollisionRecord) {
  test::ProjectFiles templates;
  for (const Kinds* kinds : {&k2D, &k3D}) {
    // The 3D functions have no suffix, so the tag supplies "3D" to keep the template names apart,
    // for example Ground2D and Ground3D.
    std::string tag = kinds->suffix[0] != '\0' ? kinds->suffix : "3D";
    templates["Ground" + tag] = Box(*kinds, "Ground", false);
    templates["Zone" + tag] = Box(*kinds, "Zone", true);
    templates["Ball" + tag] = Ball(*kinds);
  }
  Start("", {{"Contacts", kContactsClass}}, templates);

  for (const Kinds* kinds : {&k2D, &k3D}) {
    std::string tag = kinds->suffix[0] != '\0' ? kinds->suffix : "3D";
    std::string s = kinds->suffix;
    for (bool trigger : {false, true}) {
      SCOPED_TRACE(tag + (trigger ? " trigger" : " collision"));
      // The class module is loaded once, so the reset at its top does not repeat for later runs.
      // Its functions look up the globals at each call and therefore write to these new tables.
      State().DoString("events, stays = {}, {}");
      SceneObject* box = Instantiate((trigger ? "Zone" : "Ground") + tag);
      SceneObject* ball = Instantiate("Ball" + tag);
      ASSERT_TRUE(box && ball);
      const std::string exitName = ball->name() + ":On" + (trigger ? "Trigger" : "Collision") + "Exit" + s;
      // A ball that lands stays on the ground, so the exit has to be forced. The test waits for
      // the two enter records, one from each object, lets stays gather for ten frames and then
      // lifts the ball to height 10. A trigger needs none of this, since the ball leaves it by
      // falling on.
      if (!trigger) {
        ASSERT_TRUE(engine->RunUntil([&] { return State().Evaluate<int>("return #events") >= 2; }, 120));
        Frames(10);
        ball->transform().localPosition = {0, 10, 0};
      }
      ASSERT_TRUE(engine->RunUntil([&] { return State().Evaluate<int>("return #events") >= 4; }, 200));
      Strings events = State().Evaluate<Strings>("return events");
      // The order in which the two objects are told about one contact is not part of the check, so
      // the records are sorted before comparing.
      std::sort(events.begin(), events.end());
      if (trigger) {
        EXPECT_EQ(events, (Strings{"Ball:OnTriggerEnter" + s + " Zone", "Ball:OnTriggerExit" + s + " Zone",
                                   "Zone:OnTriggerEnter" + s + " Ball", "Zone:OnTriggerExit" + s + " Ball"}));
      } else {
        // Each side sees the contact from its own view: the normal points up for the ball, 1, and
        // down for the ground, -1. On exit there are no contact points, so normalY falls back to
        // 0, and the relative vertical speed is no longer above 1.
        EXPECT_EQ(events, (Strings{"Ball:OnCollisionEnter" + s + " Ground points=1 normalY=1 closing=true body=false",
                                   "Ball:OnCollisionExit" + s + " Ground points=0 normalY=0 closing=false body=false",
                                   "Ground:OnCollisionEnter" + s + " Ball points=1 normalY=-1 closing=true body=true",
                                   "Ground:OnCollisionExit" + s + " Ball points=0 normalY=0 closing=false body=true"}));
        // The exact number of stays depends on the steps made, so only a lower bound is set. Both
        // objects must have been told equally often.
        EXPECT_GT(State().Evaluate<int>("return stays.Ball"), 10);
        EXPECT_EQ(State().Evaluate<int>("return stays.Ball"), State().Evaluate<int>("return stays.Ground"));
      }
      // Removed at once so that the next ball does not meet this box. Records caused by the
      // removal are dropped by the reset at the start of the next run.
      tilehaven::DestroyImmediate(*box);
      tilehaven::DestroyImmediate(*ball);
    }
  }
  EXPECT_TRUE(ExceptionTexts().empty()) << ExceptionTexts().front();
}

}  // namespace
}  // namespace OrvoGameLuaFramework
