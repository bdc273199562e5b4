// Screen to local conversion for UI rectangles.
#include "diagnostics/UITool.h"

#include "platform/camera.h"
#include "platform/ui/rect_transform.h"

// Converts in up to two steps, camera first and rectangle second, and skips the second when the
// first yields nothing. A failed conversion looks the same to the caller as a real (0, 0).
tilehaven::Vector2 UITool::ScreenPointToCanvasPoint(tilehaven::RectTransform& rect, tilehaven::Vector2 screenPoint,
                                                    const tilehaven::Camera* cam) {
  std::optional<tilehaven::Vector2> point = screenPoint;
  if (cam != nullptr) point = cam->ScreenToCanvasPoint(screenPoint);
  if (point) point = rect.ScreenPointToLocal(*point);
  return point.value_or(tilehaven::Vector2{});
}
