// UITool: a screen point in a UI rectangle's own coordinates.
#pragma once

#include "platform/vector3.h"

namespace tilehaven {
class Camera;
class RectTransform;
}  // namespace tilehaven

class UITool {
 public:
  // Through `cam` (the camera drawing the rectangle's canvas; none for a canvas drawn over the
  // screen): the point in `rect`'s own space; (0, 0) when it cannot be converted (a camera
  // drawing into no area, a rectangle scaled to nothing).
  static tilehaven::Vector2 ScreenPointToCanvasPoint(tilehaven::RectTransform& rect, tilehaven::Vector2 screenPoint,
                                                     const tilehaven::Camera* cam);
};
