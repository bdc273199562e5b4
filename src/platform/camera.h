// Camera: what draws a canvas into a part of the screen.
//
// The engine host draws no pixels; a camera matters for where the UI it draws lands on the
// screen. `rect` is the part of the screen it draws into, as fractions of the screen (the whole
// screen by default). A canvas drawn by a camera is laid out for the whole screen and shown
// scaled into the camera's part of it, so a screen point reaches that canvas's space through the
// camera (ScreenToCanvasPoint).
#pragma once

#include <optional>
#include <string>

#include "platform/component.h"
#include "platform/ui/geometry.h"

namespace tilehaven {

class Camera : public Component {
 public:
  std::string typeName() const override { return "Camera"; }

  Rect rect{0, 0, 1, 1};

  // The camera's part of the screen, in pixels.
  Rect pixelRect() const;
  // A screen point in the space of a canvas this camera draws; none when the camera draws
  // into no area at all.
  std::optional<Vector2> ScreenToCanvasPoint(Vector2 screenPoint) const;
};

}  // namespace tilehaven
