// Point-in-polygon by counting edge crossings of a ray to the right.
#include "platform/ui/polygon_area.h"

namespace tilehaven {

bool PolygonContains(const std::vector<Vector2>& points, Vector2 point) {
  if (points.size() < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const Vector2& a = points[i];
    const Vector2& b = points[j];
    if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

}  // namespace tilehaven
