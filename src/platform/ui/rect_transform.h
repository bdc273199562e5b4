// Rect transforms: the placement of a UI element relative to its parent's rectangle.
//
// An element's rectangle follows from its parent's: the anchors pick two points of the parent's
// rectangle (as fractions of its size), the size delta is added to the distance between them,
// and the anchored position moves the pivot away from the point the anchors give. The screen
// rectangle is that computation repeated from the root canvas down, each level also scaled by
// its transform's local scale around its pivot (rotation is not modelled). A root canvas always
// covers the screen. Objects without a rect transform between an element and its canvas are
// transparent: the element is placed in the nearest ancestor that has one.
//
// Screen space has its origin at the bottom left with y upwards, in pixels of Screen's size.
#pragma once

#include <optional>
#include <string>

#include "platform/component.h"
#include "platform/ui/geometry.h"
#include "platform/vector3.h"

namespace tilehaven {

enum class RectAxis { Horizontal = 0, Vertical = 1 };

class RectTransform : public Component {
 public:
  std::string typeName() const override { return "RectTransform"; }

  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{};
  Vector2 sizeDelta{100, 100};

  // The rectangle in its own space, relative to its pivot (what engines call `rect`).
  Rect rect() const;
  // The rectangle on screen.
  Rect screenRect() const;
  // Distances of the lower-left and upper-right corners from their anchors.
  Vector2 offsetMin() const;
  Vector2 offsetMax() const;
  void SetOffsetMin(Vector2 offset);
  void SetOffsetMax(Vector2 offset);
  // Makes the rectangle this wide or high without moving the anchors.
  void SetSizeWithCurrentAnchors(RectAxis axis, float size);
  // Anchors at the parent's corners with no offsets: the element fills its parent.
  void Stretch();

  // A screen point in this element's own space (as `rect()`); none when a scale of 0 collapses it.
  std::optional<Vector2> ScreenPointToLocal(Vector2 screenPoint) const;
  // The nearest ancestor's rect transform; none at a root canvas or outside any UI.
  RectTransform* parentRectTransform() const;

 private:
  // From this element's own space to the screen: screen = offset + scale * local.
  struct Placement {
    Rect local;
    Vector2 scale{1, 1};
    Vector2 offset{};
  };
  Placement Place() const;
  Rect ParentLocalRect() const;
};

}  // namespace tilehaven
