// PolygonArea: a 2D polygon on a scene object that UI hit tests can ask about.
//
// The 2D polygon collider of the physics layer offers its shape this way; points are in the
// object's own space (for a UI element, its rectangle's space, pivot at the origin).
#pragma once

#include <vector>

#include "platform/vector3.h"

namespace tilehaven {

class PolygonArea {
 public:
  virtual ~PolygonArea() = default;
  // The outline, in order; the polygon is closed from the last point back to the first.
  virtual std::vector<Vector2> polygonPoints() const = 0;
  virtual Vector2 polygonOffset() const { return {}; }
};

// Whether `point` lies inside the closed polygon (even-odd rule; points on an edge may go either
// way). Fewer than three points contain nothing.
bool PolygonContains(const std::vector<Vector2>& points, Vector2 point);

}  // namespace tilehaven
