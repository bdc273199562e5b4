// Slider value rules, visuals and pointer dragging.
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/scene_object.h"
#include "platform/ui/event_data.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {

float Slider::Clamp(float value) const {
  // The limits are sorted because minValue_ may be larger than maxValue_, and std::clamp needs
  // them in order. NaN would pass through a clamp unchanged, so it becomes the lower limit. In the
  // default rounding mode nearbyint takes halves to the even number: 2.5 becomes 2.
  float low = std::min(minValue_, maxValue_);
  float high = std::max(minValue_, maxValue_);
  float clamped = std::isnan(value) ? low : std::clamp(value, low, high);
  return wholeNumbers_ ? std::nearbyint(clamped) : clamped;
}

float Slider::normalizedValue() const {
  if (maxValue_ == minValue_) return 0;
  // This also works for a range that runs downwards: 8 in a range from 10 to 0 gives -2 / -10,
  // which is 0.2.
  return std::clamp((value_ - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

void Slider::Set(float value, bool notify) {
  float clamped = Clamp(value);
  // The clamped value is compared, so pushing further against a limit already reached notifies
  // nobody. Past this point the value and the visuals are updated before the callback, so
  // listeners see the finished state.
  if (clamped == value_) return;
  value_ = clamped;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float value) { Set(value, true); }
void Slider::SetValueWithoutNotify(float value) { Set(value, false); }

void Slider::SetNormalizedValue(float fraction) { Set(minValue_ + (maxValue_ - minValue_) * fraction, true); }

void Slider::SetMinValue(float minimum) {
  minValue_ = minimum;
  Set(value_, true);
  // Needed even though Set may have redrawn: Set returns early when the value is unchanged, yet
  // its fraction of the range can differ. A value of 5 goes from 0.5 to 0.25 when the range 0 to
  // 10 grows to 0 to 20. The other two range setters redraw for the same reason.
  UpdateVisuals();
}

void Slider::SetMaxValue(float maximum) {
  maxValue_ = maximum;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::SetWholeNumbers(bool whole) {
  wholeNumbers_ = whole;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::Configure(float minimum, float maximum, bool whole, float value) {
  // All three rules are stored before clamping, so the value is never clamped against a
  // half-changed range, and no intermediate value is reported.
  minValue_ = minimum;
  maxValue_ = maximum;
  wholeNumbers_ = whole;
  float old = value_;
  value_ = Clamp(value);
  UpdateVisuals();
  if (value_ != old) onValueChanged.Invoke(value_);
}

bool Slider::Reversed() const { return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom; }
int Slider::Axis() const { return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1; }

void Slider::UpdateVisuals() {
  float fraction = normalizedValue();
  int axis = Axis();
  auto component = [axis](Vector2& v) -> float& { return axis == 0 ? v.x : v.y; };
  if (RectTransform* fill = fillRect.get()) {
    // Both anchors are reset to the full area first, so nothing remains from an earlier direction
    // or fraction. At a fraction of 0.3 the fill then spans 0 to 0.3, or 0.7 to 1 when reversed.
    fill->anchorMin = {0, 0};
    fill->anchorMax = {1, 1};
    if (Reversed()) {
      component(fill->anchorMin) = 1 - fraction;
    } else {
      component(fill->anchorMax) = fraction;
    }
  }
  if (RectTransform* knob = handleRect.get()) {
    float at = Reversed() ? 1 - fraction : fraction;
    component(knob->anchorMin) = at;
    component(knob->anchorMax) = at;
  }
}

void Slider::SetFromPointer(Vector2 screenPoint) {
  // The area the handle or fill moves in: the parent of either, or the slider itself.
  const RectTransform* area = nullptr;
  if (RectTransform* knob = handleRect.get()) area = knob->parentRectTransform();
  if (area == nullptr) {
    if (RectTransform* fill = fillRect.get()) area = fill->parentRectTransform();
  }
  if (area == nullptr) area = sceneObject().GetComponent<RectTransform>();
  if (area == nullptr) return;
  Rect rect = area->screenRect();
  int axis = Axis();
  float length = axis == 0 ? rect.width : rect.height;
  if (length <= 0) return;
  float offset = axis == 0 ? screenPoint.x - rect.x : screenPoint.y - rect.y;
  // A pointer beyond the area's ends gives 0 or 1. With the area starting at 100 and 200 long, a
  // pointer at 150 gives 0.25, or 0.75 when reversed.
  float fraction = std::clamp(offset / length, 0.0f, 1.0f);
  SetNormalizedValue(Reversed() ? 1 - fraction : fraction);
}

bool Slider::HandlesEvent(EventKind kind) const {
  return kind == EventKind::Drag || kind == EventKind::InitializePotentialDrag || kind == EventKind::Move || Selectable::HandlesEvent(kind);
}

void Slider::OnUiEvent(EventKind kind, BaseEventData& data) {
  auto* pointer = dynamic_cast<PointerEventData*>(&data);
  bool leftPointer = pointer != nullptr && pointer->button == PointerButton::Left;
  switch (kind) {
    case EventKind::PointerDown:
      // The base class runs first, so the slider is selected and marked as pressed before any
      // value callback runs.
      Selectable::OnUiEvent(kind, data);
      if (leftPointer && IsInteractable()) SetFromPointer(pointer->position);
      return;
    case EventKind::Drag:
      if (leftPointer && IsInteractable()) SetFromPointer(pointer->position);
      return;
    case EventKind::InitializePotentialDrag:
      if (pointer != nullptr) pointer->useDragThreshold = false;
      return;
    case EventKind::Move: {
      auto* axis = dynamic_cast<AxisEventData*>(&data);
      if (axis == nullptr || !IsInteractable()) return;
      // One unit for whole numbers, otherwise a tenth of the range: 5 for a range from 0 to 50.
      // SetValue clamps the result, so steps stop at the ends.
      float step = wholeNumbers_ ? 1 : (maxValue_ - minValue_) * 0.1f;
      if (axis->moveDir == MoveDirection::Right || axis->moveDir == MoveDirection::Up) SetValue(value_ + step);
      if (axis->moveDir == MoveDirection::Left || axis->moveDir == MoveDirection::Down) SetValue(value_ - step);
      return;
    }
    default: Selectable::OnUiEvent(kind, data);
  }
}

// The direction and the two rectangles are plain fields, and assigning them redraws nothing;
// enabling brings the anchors in line with them.
void Slider::OnEnable() { UpdateVisuals(); }

}  // namespace tilehaven
