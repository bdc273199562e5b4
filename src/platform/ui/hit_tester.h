// Hit testers: find the graphics of a canvas under a screen point.
//
// A hit tester on a canvas object tests the graphics drawn in that canvas and in nested canvases
// that have no hit tester of their own. A graphic is hit when it is active and enabled, a raycast
// target, the point is inside its rectangle and its own hit test, inside every rect mask above
// it, and no canvas group above it stops blocking hits.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/event_data.h"

namespace tilehaven {

class HitTester : public Component {
 public:
  std::string typeName() const override { return "HitTester"; }

  // Appends this tester's hits, front-most first, over a drawing order from CollectDrawOrder.
  void Raycast(Vector2 screenPoint, const std::vector<DrawnElement>& drawOrder, std::vector<RaycastResult>& results);
  void Raycast(Vector2 screenPoint, std::vector<RaycastResult>& results);

  // The hit tester responsible for an object's graphics, or none.
  static HitTester* For(const SceneObject& object);
};

// Every element under a point over all active hit testers, front-most first; while a modal
// window is shown, only those inside it (modal_window.h).
std::vector<RaycastResult> RaycastAllHitTesters(Vector2 screenPoint, const std::vector<DrawnElement>& drawOrder);

}  // namespace tilehaven
