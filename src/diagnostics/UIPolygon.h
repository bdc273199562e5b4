// UIPolygon: a UI graphic that draws nothing and is hit only inside a polygon.
//
// The polygon is the 2D polygon collider (any PolygonArea) on the same object, looked up on
// first use and kept. A pointer hits when the point, taken through the canvas's event camera
// into the canvas's space and then into the element's own space, lies inside it. A canvas drawn
// without a camera is drawn over the screen: its space is the screen's, and the point is tested
// there. Without a polygon nothing hits.
#pragma once

#include <string>

#include "platform/handle.h"
#include "platform/ui/graphic.h"

namespace tilehaven {
class PolygonArea;
}

class UIPolygon : public tilehaven::Graphic {
 public:
  std::string typeName() const override { return "UIPolygon"; }

  bool HitTest(tilehaven::Vector2 screenPoint) const override;

 private:
  const tilehaven::PolygonArea* Area() const;
  // Handle of the component that offers the polygon, found on first use.
  mutable tilehaven::Handle<tilehaven::Component> area_;
  mutable bool lookedUp_ = false;
};
