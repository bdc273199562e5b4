// Scroll view positions, dragging and wheel scrolling.
#include "platform/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "platform/scene_object.h"
#include "platform/ui/event_data.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {
namespace {

float Along(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
float& AxisOf(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

// Screen distance to a distance in the parent space of `rect` (where its anchored position lives).
Vector2 ToParentSpace(const RectTransform& rect, Vector2 screenDelta) {
  // Both the origin and the delta are mapped and then subtracted, so the parent's own placement
  // cancels out and only its scale and rotation affect the distance. Without a parent the screen
  // distance is used unchanged; if either mapping fails the result is zero and the content stays
  // where it is.
  const RectTransform* parent = rect.parentRectTransform();
  if (parent == nullptr) return screenDelta;
  auto a = parent->ScreenPointToLocal({0, 0});
  auto b = parent->ScreenPointToLocal(screenDelta);
  if (!a || !b) return {};
  return *b - *a;
}

}  // namespace

const RectTransform* ScrollRect::View() const {
  if (const RectTransform* view = viewport.get()) return view;
  return sceneObject().GetComponent<RectTransform>();
}

// Measured in screen space, where hidden is the length of content that does not fit. With a
// viewport from 100 to 300 and content 600 long starting at 50, hidden is 400, offset is 50 and
// the result is 0.125. The result is deliberately not clamped: MoveContent recognises an overshoot
// by a value below 0 or above 1.
float ScrollRect::Normalized(int axis) const {
  const RectTransform* moving = content.get();
  const RectTransform* view = View();
  if (moving == nullptr || view == nullptr) return 0;
  Rect contentRect = moving->screenRect();
  Rect viewRect = view->screenRect();
  float hidden = Along(contentRect.size(), axis) - Along(viewRect.size(), axis);
  float offset = Along(viewRect.min(), axis) - Along(contentRect.min(), axis);
  // Nothing is hidden, so there is no range to divide by; the answer is one of the two ends,
  // depending on which side of the viewport's edge the content starts.
  if (hidden <= 0) return offset > 0 ? 1.0f : 0.0f;
  return offset / hidden;
}

Vector2 ScrollRect::normalizedPosition() const { return {Normalized(0), Normalized(1)}; }

void ScrollRect::SetNormalized(int axis, float value, bool notify) {
  RectTransform* moving = content.get();
  const RectTransform* view = View();
  if (moving == nullptr || view == nullptr) return;
  if (movementType != MovementType::Unrestricted) value = std::clamp(value, 0.0f, 1.0f);
  Rect contentRect = moving->screenRect();
  Rect viewRect = view->screenRect();
  float hidden = Along(contentRect.size(), axis) - Along(viewRect.size(), axis);
  if (hidden <= 0) return;
  // Solves the formula in Normalized for the content's lower edge: with the viewport at 100,
  // hidden 400 and value 0.5, that edge belongs at -100.
  float wanted = Along(viewRect.min(), axis) - value * hidden;
  Vector2 screenDelta{};
  AxisOf(screenDelta, axis) = wanted - Along(contentRect.min(), axis);
  // A remainder this small counts as already there, which also keeps listeners from being called
  // for rounding noise.
  if (std::fabs(AxisOf(screenDelta, axis)) < 1e-4f) return;
  moving->anchoredPosition = moving->anchoredPosition + ToParentSpace(*moving, screenDelta);
  if (notify) onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
  // Both axes are set silently and compared with the earlier position once, so listeners get a
  // single call with the final pair instead of one per axis.
  Vector2 before = normalizedPosition();
  SetNormalized(0, position.x, false);
  SetNormalized(1, position.y, false);
  if (normalizedPosition() != before) onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalized(0, value, true); }
void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalized(1, value, true); }

void ScrollRect::MoveContent(Vector2 screenDelta) {
  RectTransform* moving = content.get();
  const RectTransform* view = View();
  if (moving == nullptr || view == nullptr) return;
  Vector2 before = normalizedPosition();
  if (!horizontal) screenDelta.x = 0;
  if (!vertical) screenDelta.y = 0;
  moving->anchoredPosition = moving->anchoredPosition + ToParentSpace(*moving, screenDelta);
  if (movementType != MovementType::Unrestricted) {
    for (int axis = 0; axis < 2; ++axis) {
      float now = Normalized(axis);
      // The move is applied first and any overshoot is then taken back. With 400 hidden, a
      // position of 1.05 becomes 1, which shifts the content by 20 screen units.
      if (now < 0 || now > 1) SetNormalized(axis, std::clamp(now, 0.0f, 1.0f), false);
    }
  }
  if (normalizedPosition() != before) onValueChanged.Invoke(normalizedPosition());
}

bool ScrollRect::HandlesEvent(EventKind kind) const {
  switch (kind) {
    case EventKind::InitializePotentialDrag:
    case EventKind::BeginDrag:
    case EventKind::Drag:
    case EventKind::EndDrag:
    case EventKind::Scroll: return true;
    default: return false;
  }
}

void ScrollRect::OnUiEvent(EventKind kind, BaseEventData& data) {
  auto* pointer = dynamic_cast<PointerEventData*>(&data);
  if (pointer == nullptr) return;
  if (kind == EventKind::Drag && pointer->button == PointerButton::Left) {
    MoveContent(pointer->delta);
  } else if (kind == EventKind::Scroll) {
    Vector2 delta = pointer->scrollDelta;
    // A wheel turned up shows what lies above: the content moves down.
    delta.y = -delta.y;
    // A view that scrolls along one axis also accepts a wheel turned along the other, if that part
    // is the larger one: a delta of (3, -1) becomes (0, 3) in a vertical view. Without this
    // MoveContent would drop the larger part.
    if (vertical && !horizontal && std::fabs(delta.x) > std::fabs(delta.y)) delta = {0, delta.x};
    if (horizontal && !vertical && std::fabs(delta.y) > std::fabs(delta.x)) delta = {delta.y, 0};
    MoveContent(delta * scrollSensitivity);
  }
}

}  // namespace tilehaven
