// Cameras, textures and sprites from Lua: the main camera, screen and world points through
// orthographic and perspective views, a click ray into the physics world, image sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "lua_fixture.h"
#include "platform/bundle/media_assets.h"
#include "platform/services/screen.h"

namespace tilehaven {
namespace {

using EngineCameraTest = test::ShellLuaTest;

// Puts the highest byte first, as PNG stores its numbers: 64 becomes 00 00 00 40. The braces build
// the string from exactly four characters, so zero bytes stay in it instead of ending it.
std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Every expected point follows from an 800 by 600 screen and a main camera at z = -10. Screen y
// grows upwards from the bottom edge, and the z of a screen point is its distance in front of the
// camera.
TEST_F(EngineCameraTest, ScreenAndWorldPointsMeetThroughTheMainCamera) {
  Screen::SetSize(800, 600);
  Run(R"(
    local function camera(name, tag, depth)
      local object = Engine.SceneObject.New(name)
      object.tag = tag
      local cam = object:AddComponent(Engine.Camera)
      cam.depth = depth
      return cam
    end
    camera('Overlay', 'Untagged', 5)
    local cam = camera('Main', 'MainCamera', 0)
    cam.transform.localPosition = {x = 0, y = 0, z = -10}
    mainName = Engine.Camera.main.sceneObject.name .. ' ' .. #Engine.Camera.allCameras .. ' ' .. Engine.Camera.allCameras[1].sceneObject.name

    cam.orthographic = true
    cam.orthographicSize = 3  -- 6 units high, 8 wide
    local s = cam:WorldToScreenPoint({x = 2, y = 1.5, z = 0})
    ortho = string.format('%.1f %.1f %.1f', s.x, s.y, s.z)
    local w = cam:ScreenToWorldPoint({x = 800, y = 0, z = 10})
    orthoBack = string.format('%.2f %.2f %.2f', w.x, w.y, w.z)

    cam.orthographic = false
    cam.fieldOfView = 90  -- at 10 units, 20 high and 26.67 wide
    local p = cam:WorldToScreenPoint({x = 0, y = 10, z = 0})
    persp = string.format('%.1f %.1f %.1f', p.x, p.y, p.z)

    cam.transform.localEulerAngles = {x = 0, y = 90, z = 0}  -- looking along +x
    local turned = cam:WorldToScreenPoint({x = 10, y = 0, z = -10})
    turnedText = string.format('%.1f %.1f %.1f', turned.x, turned.y, turned.z)
    cam.transform.localEulerAngles = {x = 0, y = 0, z = 0}

    local box = Engine.SceneObject.New('Tile')
    box:AddComponent(Engine.BoxCollider)
    local ray = cam:ScreenPointToRay({x = 400, y = 300, z = 0})
    local hit = Engine.Physics.Raycast(ray.origin, ray.direction)
    clicked = hit and hit.collider.name or 'nothing'
    local v = cam:ScreenToViewportPoint({x = 200, y = 450, z = 1})
    viewport = v.x .. ' ' .. v.y .. ' ' .. cam.pixelWidth .. ' ' .. string.format('%.3f', cam.aspect)
  )");
  // The overlay camera is created first, but its depth of 5 puts it after the main camera's 0. The
  // tag, not the order of creation, decides which one is main.
  EXPECT_EQ(Eval<std::string>("mainName"), "Main 2 Main") << "in order of depth";
  // Six units over 600 pixels make 100 pixels a unit, so (2, 1.5) lies 200 right of and 150 above
  // the centre at (400, 300).
  EXPECT_EQ(Eval<std::string>("ortho"), "600.0 450.0 10.0");
  // The lower right corner is 4 units right and 3 down; 10 in front of a camera at z = -10 comes
  // back to z = 0.
  EXPECT_EQ(Eval<std::string>("orthoBack"), "4.00 -3.00 0.00");
  // Half of 90 degrees has a tangent of 1, so a point 10 up at distance 10 lies exactly on the top
  // edge.
  EXPECT_EQ(Eval<std::string>("persp"), "400.0 600.0 10.0");
  // The camera still stands at z = -10, so after the turn the point is 10 units straight ahead and
  // falls on the centre of the screen.
  EXPECT_EQ(Eval<std::string>("turnedText"), "400.0 300.0 10.0");
  // The script turns the camera back before casting: only then does the ray through the centre run
  // along z to the box at the origin.
  EXPECT_EQ(Eval<std::string>("clicked"), "Tile");
  EXPECT_EQ(Eval<std::string>("viewport"), "0.25 0.75 800 1.333");
}

TEST_F(EngineCameraTest, TexturesTellTheirSizeAndSpritesCoverThem) {
  // The lengths 8 and 5 are given because the second literal holds zero bytes, at which a plain C
  // string would end. There are no pixels and "crc!" is no checksum, so the size can come only
  // from the header.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian32(13) + "IHDR" + BigEndian32(64) + BigEndian32(32) +
                    std::string("\x08\x02\x00\x00\x00", 5) + "crc!";
  auto texture = std::make_shared<Texture>("tile", "png", png, AssetLifetime::Forever());
  lua->Set("sprite", std::make_shared<Sprite>(texture, AssetLifetime::Forever()));
  // 8 signature bytes, 4 of length, 4 of type, 13 of header and 4 in place of the checksum make
  // 33. The texel height is 1 / 32 = 0.03125, printed with four places.
  EXPECT_EQ(Eval<std::string>("string.format('%s %dx%d %s %d %.4f', sprite.texture.name, sprite.texture.width, sprite.texture.height, "
                              "sprite.texture.format, #sprite.texture.bytes, sprite.texture.texelSize.y)"),
            "tile 64x32 png 33 0.0312");
  // The sprite is made without a rectangle of its own and takes the whole texture. Its pivot is in
  // pixels: 32 is the middle of 64.
  EXPECT_EQ(Eval<std::string>("sprite.rect.width .. ' ' .. sprite.rect.height .. ' ' .. sprite.pivot.x .. ' ' .. sprite.pixelsPerUnit"),
            "64 32 32 100");
}

}  // namespace
}  // namespace tilehaven
