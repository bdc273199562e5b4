// Rect transform geometry: local rectangles and their placement on screen.
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <utility>

#include "platform/scene_object.h"
#include "platform/services/screen.h"
#include "platform/ui/canvas.h"

namespace tilehaven {
namespace {

// Computes rectangles on demand from anchors, pivot, position and size delta; nothing is cached,
// so each query climbs the ancestors again. Place builds the mapping from local space to the
// screen, which screenRect applies to the corners and ScreenPointToLocal inverts. The setters work
// the other way and solve for the size delta, and for the position where an edge must stay put.
Vector2 Multiply(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

Vector2 ScreenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

bool IsRootCanvas(const SceneObject& object) {
  const Canvas* canvas = object.GetComponent<Canvas>();
  return canvas != nullptr && canvas->isRootCanvas();
}

}  // namespace

RectTransform* RectTransform::parentRectTransform() const {
  if (IsRootCanvas(sceneObject())) return nullptr;
  for (Transform* at = transform().parent(); at != nullptr; at = at->parent()) {
    if (auto* found = at->sceneObject().GetComponent<RectTransform>()) return found;
  }
  return nullptr;
}

Rect RectTransform::ParentLocalRect() const {
  if (RectTransform* parent = parentRectTransform()) return parent->rect();
  Vector2 screen = ScreenSize();
  // With no parent rectangle the screen stands in, its origin at the lower-left corner.
  return {0, 0, screen.x, screen.y};
}

Rect RectTransform::rect() const {
  if (IsRootCanvas(sceneObject())) {
    Vector2 screen = ScreenSize();
    // A root canvas ignores its own anchors, pivot and size delta: an 800 by 600 screen gives a
    // rectangle from (-400, -300) to (400, 300).
    return {-screen.x / 2, -screen.y / 2, screen.x, screen.y};
  }
  Rect parent = ParentLocalRect();
  // Anchors 0 and 1 in a parent 800 wide with a size delta of -20 give 780; equal anchors leave
  // the size delta as the whole size.
  Vector2 size = Multiply(anchorMax - anchorMin, parent.size()) + sizeDelta;
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

RectTransform::Placement RectTransform::Place() const {
  Placement placement;
  placement.local = rect();
  if (IsRootCanvas(sceneObject())) {
    // Half the screen cancels the centred local rectangle, so its lower-left corner lands on (0,
    // 0).
    placement.offset = ScreenSize() * 0.5f;
    return placement;
  }
  Placement parent;
  if (RectTransform* parentRect = parentRectTransform()) {
    parent = parentRect->Place();
  } else {
    Vector2 screen = ScreenSize();
    parent.local = {0, 0, screen.x, screen.y};
  }
  Vector2 anchorLow = parent.local.min() + Multiply(anchorMin, parent.local.size());
  Vector2 anchorHigh = parent.local.min() + Multiply(anchorMax, parent.local.size());
  // In a parent spanning -400 to 400, both anchors at 0.5 and a position of 10 put the pivot at x
  // = 10; with a parent offset of 400 and scale 1 that is 410 on screen.
  Vector2 pivotInParent = anchorLow + Multiply(anchorHigh - anchorLow, pivot) + anchoredPosition;
  Vector3 scale = transform().localScale;
  placement.scale = Multiply(parent.scale, {scale.x, scale.y});
  // Uses the parent's scale only, since an element's own scale acts around its pivot and must not
  // move it.
  placement.offset = parent.offset + Multiply(parent.scale, pivotInParent);
  return placement;
}

Rect RectTransform::screenRect() const {
  Placement placement = Place();
  Vector2 a = placement.offset + Multiply(placement.scale, placement.local.min());
  Vector2 b = placement.offset + Multiply(placement.scale, placement.local.max());
  // A negative scale swaps the corners, so they are sorted again.
  return Rect::FromMinMax({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
}

std::optional<Vector2> RectTransform::ScreenPointToLocal(Vector2 screenPoint) const {
  Placement placement = Place();
  // A zero scale has no inverse and would divide by zero below.
  if (placement.scale.x == 0 || placement.scale.y == 0) return std::nullopt;
  Vector2 relative = screenPoint - placement.offset;
  return Vector2{relative.x / placement.scale.x, relative.y / placement.scale.y};
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition - Multiply(sizeDelta, pivot); }

Vector2 RectTransform::offsetMax() const { return anchoredPosition + Multiply(sizeDelta, Vector2{1 - pivot.x, 1 - pivot.y}); }

void RectTransform::SetOffsetMin(Vector2 offset) {
  Vector2 change = offset - offsetMin();
  // Size and position change together so that the upper-right offset stays fixed. With size delta
  // 100, pivot 0.5 and position 10 the offsets are -40 and 60; setting the lower one to 0 gives
  // size delta 60 and position 30, and the upper one is still 60.
  sizeDelta = sizeDelta - change;
  anchoredPosition = anchoredPosition + Multiply(change, Vector2{1 - pivot.x, 1 - pivot.y});
}

void RectTransform::SetOffsetMax(Vector2 offset) {
  Vector2 change = offset - offsetMax();
  // The mirror case: the lower-left offset stays fixed, so the position moves by the pivot's share
  // of the change.
  sizeDelta = sizeDelta + change;
  anchoredPosition = anchoredPosition + Multiply(change, pivot);
}

void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
  Rect parent = ParentLocalRect();
  if (axis == RectAxis::Horizontal) {
    // Solves the size formula of rect() for the size delta: anchors 0.25 and 0.75 in a parent 800
    // wide span 400, so a width of 500 needs 100.
    sizeDelta.x = size - (anchorMax.x - anchorMin.x) * parent.width;
  } else {
    sizeDelta.y = size - (anchorMax.y - anchorMin.y) * parent.height;
  }
}

// The pivot is left alone; with no offsets it does not affect the area covered.
void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  anchoredPosition = {};
  sizeDelta = {};
}

}  // namespace tilehaven
