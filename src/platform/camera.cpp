// Cameras: the screen area a camera draws into.
#include "platform/camera.h"

#include "platform/services/screen.h"

namespace tilehaven {

Rect Camera::pixelRect() const {
  auto width = static_cast<float>(Screen::width());
  auto height = static_cast<float>(Screen::height());
  return {rect.x * width, rect.y * height, rect.width * width, rect.height * height};
}

std::optional<Vector2> Camera::ScreenToCanvasPoint(Vector2 screenPoint) const {
  Rect pixels = pixelRect();
  if (pixels.width <= 0 || pixels.height <= 0) return std::nullopt;
  return Vector2{(screenPoint.x - pixels.x) * static_cast<float>(Screen::width()) / pixels.width,
                 (screenPoint.y - pixels.y) * static_cast<float>(Screen::height()) / pixels.height};
}

}  // namespace tilehaven
