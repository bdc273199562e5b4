// Canvases: the roots of UI drawing and their sort order.
//
// A root canvas (no enabled canvas above it) covers the whole screen. A nested canvas is drawn as
// part of its parent canvas unless it overrides sorting; then it is drawn, and hit, in the order
// of its own sorting order. Between canvases of the same order, the one created later is in front.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"

namespace tilehaven {

class Camera;
class SceneObject;

class Canvas : public Component {
 public:
  std::string typeName() const override { return "Canvas"; }

  int sortingOrder = 0;
  bool overrideSorting = false;
  // The camera that draws this canvas (its event camera); none: drawn over the whole screen.
  Handle<Camera> worldCamera;

  bool isRootCanvas() const;
  Canvas& rootCanvas();
  // The canvas whose sorting order this one draws with: itself for a root or overriding canvas.
  Canvas& sortingCanvas();
  int renderOrder() { return sortingCanvas().sortingOrder; }

  // The canvas an object draws in: the nearest enabled canvas on it or above it; none outside UI.
  static Canvas* Of(const SceneObject& object);
  // Root canvases that are active and enabled, back to front.
  static std::vector<Canvas*> ActiveRootCanvases();
  // Applies every layout group and size fitter under the active canvases, parents first.
  static void ForceUpdateCanvases();
};

}  // namespace tilehaven
