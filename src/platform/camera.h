// Camera: what draws a canvas into a part of the screen.
//
// The engine host draws no pixels; a camera matters for where the UI it draws lands on the
// screen. `rect` is the part of the screen it draws into, as fractions of the screen (the whole
// screen by default). A canvas drawn by a camera is laid out for the whole screen and shown
// scaled into the camera's part of it, so a screen point reaches that canvas's space through the
// camera (ScreenToCanvasPoint).
//
// For the 3D world a camera at its transform's position looks along its local +z axis, turned
// by localEulerAngles as transforms turn (R = Rz * Ry * Rx; parents' rotation is not applied),
// with y up: perspective (fieldOfView, vertical, in degrees) or orthographic (orthographicSize,
// half the height seen). Screen points are pixels from the bottom left, their z the distance
// along the view axis.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/physics/physics_queries.h"
#include "platform/ui/geometry.h"
#include "platform/vector3.h"

namespace tilehaven {

class Camera : public Component {
 public:
  std::string typeName() const override { return "Camera"; }

  Rect rect{0, 0, 1, 1};
  float depth = -1;  // cameras draw in order of depth
  bool orthographic = false;
  float orthographicSize = 5;
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
  int cullingMask = -1;  // every layer

  // The first enabled camera on an active object tagged "MainCamera", or none.
  static Camera* main();
  // The enabled cameras on active objects, in order of depth.
  static std::vector<Camera*> allCameras();

  // The camera's part of the screen, in pixels.
  Rect pixelRect() const;
  float aspect() const;  // of pixelRect; 1 when it has no height

  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  // From the near plane through the screen point (perspective), or straight along the view
  // axis (orthographic); the direction has unit length.
  Ray ScreenPointToRay(Vector3 screen) const;
  // A screen point in the space of a canvas this camera draws; none when the camera draws
  // into no area at all.
  std::optional<Vector2> ScreenToCanvasPoint(Vector2 screenPoint) const;
};

}  // namespace tilehaven
