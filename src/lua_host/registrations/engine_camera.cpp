// Engine.Camera for Lua: its part of the screen, its view settings, and conversions between
// screen, viewport and world points.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/camera.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {

// Registers the camera as a component that scripts can add, with its view settings as plain
// writable fields. The part of the screen is set through rect; the pixel values and the aspect can
// only be read. The main camera and the list of cameras are static members, reached through the
// class and not through an instance.
void RegisterEngineCamera(lua_State* L) {
  // The pixel sizes are taken from pixelRect at each read and cut to whole numbers, not rounded: a
  // width of 959.5 gives 959.
  Class<Camera>(L, "Engine.Camera")
      .Base<Component>()
      .Addable()
      .StaticReadOnly("main", &Camera::main)
      .StaticReadOnly("allCameras", &Camera::allCameras)
      .Field("rect", &Camera::rect)
      .ReadOnly("pixelRect", &Camera::pixelRect)
      .ReadOnly("pixelWidth", [](const Camera& camera) { return static_cast<int>(camera.pixelRect().width); })
      .ReadOnly("pixelHeight", [](const Camera& camera) { return static_cast<int>(camera.pixelRect().height); })
      .ReadOnly("aspect", &Camera::aspect)
      .Field("depth", &Camera::depth)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("cullingMask", &Camera::cullingMask)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay);
}

}  // namespace tilehaven::lua
