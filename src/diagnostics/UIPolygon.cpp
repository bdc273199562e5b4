// Polygon hit tests for UI graphics.
#include "diagnostics/UIPolygon.h"

#include "platform/camera.h"
#include "platform/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/polygon_area.h"
#include "platform/ui/rect_transform.h"

// Decides pointer hits by bringing the screen point into the element's own space and testing it
// against an outline found on the same object. The outline's component is kept as a handle, and
// the search runs again once that handle is no longer alive. The first matching component that is
// not gone wins.
const tilehaven::PolygonArea* UIPolygon::Area() const {
  if (!lookedUp_ || !area_.alive()) {
    lookedUp_ = true;
    area_ = {};
    for (const auto& component : sceneObject().components()) {
      if (dynamic_cast<const tilehaven::PolygonArea*>(component.get()) != nullptr && !component->gone()) {
        area_ = component->handle();
        break;
      }
    }
  }
  return dynamic_cast<const tilehaven::PolygonArea*>(area_.get());
}

bool UIPolygon::HitTest(tilehaven::Vector2 screenPoint) const {
  const tilehaven::PolygonArea* area = Area();
  tilehaven::RectTransform* rect = rectTransform();
  if (area == nullptr || rect == nullptr) return false;
  std::optional<tilehaven::Vector2> point = screenPoint;
  tilehaven::Canvas* drawnBy = canvas();
  if (tilehaven::Camera* camera = drawnBy != nullptr ? drawnBy->rootCanvas().worldCamera.get() : nullptr) {
    point = camera->ScreenToCanvasPoint(screenPoint);
  }
  // Either conversion can yield no point, which counts as a miss.
  if (point) point = rect->ScreenPointToLocal(*point);
  if (!point) return false;
  std::vector<tilehaven::Vector2> outline = area->polygonPoints();
  // The outline is a local copy, so the shift leaves the component's own points alone. A corner
  // (1, 2) with offset (10, 0) is tested as (11, 2).
  for (tilehaven::Vector2& corner : outline) corner = corner + area->polygonOffset();
  return tilehaven::PolygonContains(outline, *point);
}
