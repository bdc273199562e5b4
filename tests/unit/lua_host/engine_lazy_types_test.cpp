// The engine types registered on first use, through a real Lua state: when they come, what they
// are once there, and physics queries and animations driven from Lua.
#include <gtest/gtest.h>

#include <string>

#include "lua_fixture.h"
#include "platform/physics/collider.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

using EngineLazyTypesTest = test::ShellLuaTest;

// The order of the steps matters: the absence check has to run before anything names one of the
// three classes, since naming one registers it for the rest of this Lua state.
TEST_F(EngineLazyTypesTest, AClassComesWhenNamedAsAGlobalAsATypeNameOrWhenOneOfItsObjectsArrives) {
  // rawget looks into the table without its metatable; an ordinary read such as Engine.BoxCollider
  // would itself bring the class in and defeat the check.
  const char* absent =
      "rawget(Engine, 'BoxCollider') == nil and rawget(Engine, 'Rigidbody') == nil and rawget(Engine, 'MeshRenderer') == nil";
  EXPECT_TRUE(Eval<bool>(absent));

  // A C++ collider reaching Lua first: pushed as its own class, one userdata ever after.
  SceneObject& crate = SceneObject::Create("Crate");
  // The size is set on the C++ side, so reading 3 for y from Lua shows that the userdata stands
  // for this very collider.
  crate.AddComponent<BoxCollider>().size = {2, 3, 4};
  lua->Set("crate", &crate);
  // The script asks by the base class only, yet the object has to arrive as the derived
  // BoxCollider, which no script has named so far.
  Run("first = crate:GetComponent(Engine.Collider)");
  EXPECT_EQ(Eval<std::string>("tostring(first)"), "Crate (Engine.BoxCollider)");
  EXPECT_EQ(Eval<double>("first.size.y"), 3.0);
  // Asked for by base class and then by its own class, the collider must give the identical
  // userdata; rawequal leaves out any __eq metamethod that could hide a second one.
  EXPECT_TRUE(Eval<bool>("rawequal(first, crate:GetComponent(Engine.BoxCollider))"));

  // By a short type name, by reading the name.
  Run("body = crate:AddComponent('Rigidbody')");
  // The class was named only as a string here, and the new body already has its full type name and
  // its default mass of 1.
  EXPECT_EQ(Eval<std::string>("tostring(body) .. ' ' .. body.mass"), "Crate (Engine.Rigidbody) 1");
  EXPECT_EQ(Eval<std::string>("tostring(Engine.MeshRenderer) .. ' ' .. crate:AddComponent(Engine.MeshRenderer).sortingLayerName"),
            "Engine.MeshRenderer Default");
  EXPECT_TRUE(Eval<bool>("Engine.NoSuchThing == nil and Engine.SkinnedMeshRenderer == nil")) << "unregistered names stay nil";

  // Enumerations convert both ways: ToInt gives the number of a member, and IntToEnum finds the
  // member that has the number.
  EXPECT_EQ(Eval<std::string>(R"(Engine.SkinWeights.FourBones:ToInt() .. ' ' .. tostring(Engine.SkinWeights.IntToEnum(255)))"),
            "4 Unlimited");
  // The constructor takes only the width and height, so the depth of 24 read below is the default.
  Run("rt = Engine.RenderTexture.New(256, 128); created = rt:Create()");
  EXPECT_EQ(Eval<std::string>("rt.width .. 'x' .. rt.height .. ' ' .. rt.depth .. ' ' .. tostring(rt:IsCreated())"), "256x128 24 true");
  // A width of zero is refused by the constructor with a Lua error, so the script gets no texture
  // at all.
  EXPECT_EQ(ErrorOf("Engine.RenderTexture.New(0, 128)"), "a render texture needs a positive width and height");
  EXPECT_EQ(ErrorOf("rt.width = 3"), "property 'width' of Engine.RenderTexture is read-only");
}

// The helper keeps each object inactive until its place and shape are set, so a collider starts
// with its final values. No frame runs in this test, so the ball stays at y = 3 despite its
// rigidbody, and the distances below are exact.
TEST_F(EngineLazyTypesTest, ScriptsQueryThePhysicsWorldsAndMoveACharacter) {
  Run(R"(
    local function place(name, type, at)
      local object = Engine.SceneObject.New(name)
      object:SetActive(false)
      object.transform.localPosition = at
      local shape = object:AddComponent(type)
      return shape, object
    end
    local ground, groundObject = place('Ground', Engine.BoxCollider, {x = 0, y = -0.5, z = 0})
    ground.size = {x = 20, y = 1, z = 20}
    groundObject:SetActive(true)
    local ball, ballObject = place('Ball', Engine.SphereCollider, {x = 0, y = 3, z = 0})
    ballObject:AddComponent(Engine.Rigidbody)
    ballObject:SetActive(true)

    local hit = Engine.Physics.Raycast({x = 0, y = 10, z = 0}, {x = 0, y = -1, z = 0})
    down = string.format('%s %.2f %s %s', hit.collider.name, hit.distance, tostring(hit.rigidbody), hit.transform.name)
    all = #Engine.Physics.RaycastAll({x = 0, y = 10, z = 0}, {x = 0, y = -1, z = 0})
    miss = Engine.Physics.Raycast({x = 0, y = 10, z = 0}, {x = 0, y = 1, z = 0}) == nil
    near = #Engine.Physics.OverlapSphere({x = 0, y = 3, z = 0}, 0.1) .. ' ' .. tostring(Engine.Physics.CheckSphere({x = 5, y = 3, z = 0}, 0.1))

    local player, playerObject = place('Player', Engine.CharacterController, {x = 5, y = 3, z = 0})
    playerObject:SetActive(true)
    flags = tostring(player:Move({x = 0, y = -10, z = 0})) .. ' ' .. tostring(player.isGrounded)

    local coin, coinObject = place('Coin', Engine.CircleCollider2D, {x = 1, y = 1, z = 0})
    coinObject:SetActive(true)
    local hit2D = Engine.Physics2D.Raycast({x = -5, y = 1}, {x = 1, y = 0}, 100)
    flat = string.format('%s %.2f %.4f', tostring(hit2D.collider), hit2D.distance, hit2D.fraction) .. ' ' ..
           tostring(Engine.Physics2D.OverlapPoint({x = 1.2, y = 1})) .. ' ' .. tostring(Engine.Physics2D.OverlapCircle({x = 3, y = 1}, 1))
  )");
  // With its default radius of 0.5 the ball's top is at 3.5, which is 6.5 below the ray's start at
  // 10. The ball is nearer than the ground, so it is the single hit returned.
  EXPECT_EQ(Eval<std::string>("down"), "Ball 6.50 Ball (Engine.Rigidbody) Ball");
  // The same ray goes on through the ball to the ground, whose top face is at y = 0: centre -0.5
  // plus half its height of 1.
  EXPECT_EQ(Eval<int>("all"), 2);
  EXPECT_TRUE(Eval<bool>("miss"));
  // The second sphere is tested at (5, 3, 0), where the player is placed only afterwards. Moving
  // that query below the player's creation would change its answer.
  EXPECT_EQ(Eval<std::string>("near"), "1 false");
  // The move asks for 10 units down from y = 3 and the ground stops it, so the result names the
  // side that was hit and the controller counts as grounded.
  EXPECT_EQ(Eval<std::string>("flags"), "Below true");
  // The coin's radius of 0.5 puts its left edge at x = 0.5, which is 5.5 from the start at -5 and
  // 5.5 / 100 = 0.055 of the ray. The point at x = 1.2 is inside; the circle around x = 3 reaches
  // back only to 2, short of the coin's edge at 1.5.
  EXPECT_EQ(Eval<std::string>("flat"), "Coin (Engine.CircleCollider2D) 5.50 0.0550 Coin (Engine.CircleCollider2D) nil");
  // No form of Raycast takes an origin without a direction, so the call fails when its arguments
  // are matched and the message names the method.
  EXPECT_EQ(ErrorOf("Engine.Physics.Raycast({x = 0, y = 0, z = 0})"), "invalid arguments to method: Engine.Physics.Raycast");
}

// The update handler reads the state before that frame's step shows in it, so entry n of seen
// holds n - 1 steps of 1/30 s.
TEST_F(EngineLazyTypesTest, AnAnimationTimesItsStatesByFrameTime) {
  Run(R"(
    local object = Engine.SceneObject.New('Dealer')
    anim = object:AddComponent(Engine.Animation)
    local deal = Engine.AnimationClip.New()
    deal.length = 1
    anim:AddClip(deal, 'deal')
    local spin = Engine.AnimationClip.New()
    spin.length = 0.5
    spin.wrapMode = Engine.WrapMode.Loop
    anim:AddClip(spin, 'spin')
    seen = {}
    UpdateBeat:Add(function()
      local state = anim:GetState('deal')
      seen[#seen + 1] = string.format('%s %.2f', tostring(anim:IsPlaying('deal')), state.normalizedTime)
    end)
  )");
  // Entry 31 is the first that can show the end, after 30 full steps; one frame fewer would leave
  // it missing.
  Frames(31);  // 30 frames a second: the default clip plays from the first frame on, for one second
  // Entry 2 has one step behind it, 1/30 = 0.03, and entry 16 has 15, 15/30 = 0.50.
  EXPECT_EQ(Eval<std::string>("seen[2] .. ' | ' .. seen[16]"), "true 0.03 | true 0.50");
  EXPECT_EQ(Eval<std::string>("seen[31]"), "false 0.00") << "a Once clip stops at its end and rewinds";
  Run("anim:Play('spin')");
  Frames(20);
  // The time is read after the frames rather than inside an update, so all 20 steps count here:
  // 0.667 - 0.5 = 0.167.
  EXPECT_EQ(Eval<std::string>("string.format('%s %.2f %d', tostring(anim.isPlaying), anim:GetState('spin').time, anim:GetClipCount())"),
            "true 0.17 2")
      << "20 frames are 0.67 s: a looping half-second clip is one third into its second pass";
  // An unknown clip name is no error: GetState gives nil and Play a false result, so a script can
  // test for a clip by name.
  EXPECT_TRUE(Eval<bool>("anim:GetState('nothing') == nil and not anim:Play('nothing')"));
}

}  // namespace
}  // namespace tilehaven
