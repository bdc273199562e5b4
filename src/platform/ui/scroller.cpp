// The scroller's position: animations on the frame clock, drags from the event system.
#include "platform/ui/scroller.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/ui/event_data.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {

void Scroller::SetTotalCount(int count) {
  totalCount_ = std::max(count, 0);
  // Shrinking from 10 items to 4 with the position at 8 moves it to 3 and reports it; a position
  // still in range causes no callback.
  if (float clamped = Clamped(position_); clamped != position_) SetPosition(clamped);
}

// The inner max keeps the upper bound at 0 for an empty list, because std::clamp needs its low
// bound not to exceed its high one.
float Scroller::Clamped(float position) const { return std::clamp(position, 0.0f, static_cast<float>(std::max(totalCount_ - 1, 0))); }

void Scroller::SetPosition(float position) {
  position_ = position;
  if (onValueChanged) onValueChanged(position_);
}

void Scroller::JumpTo(int index) {
  // Cleared before the callbacks run, so a ScrollTo started from one of them is not cancelled by
  // this jump.
  animating_ = false;
  SetPosition(Clamped(static_cast<float>(index)));
  if (onSelectionChanged) onSelectionChanged(static_cast<int>(std::lround(position_)));
}

void Scroller::ScrollTo(float position, float duration, Ease ease) {
  // This branch also keeps Update from dividing by a zero duration.
  if (duration <= 0) {
    JumpTo(static_cast<int>(std::lround(position)));
    return;
  }
  animating_ = true;
  // Starting from the current position lets a new animation take over from a running one without a
  // visible jump.
  from_ = position_;
  to_ = Clamped(position);
  duration_ = duration;
  elapsed_ = 0;
  ease_ = ease;
}

void Scroller::Update() {
  if (!animating_) return;
  elapsed_ += static_cast<float>(Time::deltaTime());
  float progress = std::min(elapsed_ / duration_, 1.0f);
  // With from_ at 2, to_ at 6 and an eased progress of 0.5 the position is 4.
  SetPosition(from_ + (to_ - from_) * Evaluate(ease_, progress));
  if (progress < 1) return;
  // Cleared before onSelectionChanged, so that callback can start the next animation.
  animating_ = false;
  if (onSelectionChanged) onSelectionChanged(static_cast<int>(std::lround(position_)));
}

float Scroller::ViewportLength() const {
  const RectTransform* rect = viewport.get();
  if (rect == nullptr) rect = sceneObject().GetComponent<RectTransform>();
  if (rect == nullptr) return 0;
  Vector2 size = rect->rect().size();
  return scrollDirection == ScrollDirection::Vertical ? size.y : size.x;
}

bool Scroller::HandlesEvent(EventKind kind) const {
  return kind == EventKind::InitializePotentialDrag || kind == EventKind::BeginDrag || kind == EventKind::Drag ||
         kind == EventKind::EndDrag;
}

void Scroller::OnUiEvent(EventKind kind, BaseEventData& data) {
  auto* pointer = dynamic_cast<PointerEventData*>(&data);
  if (pointer == nullptr || pointer->button != PointerButton::Left) return;
  if (kind == EventKind::BeginDrag) animating_ = false;
  if (kind == EventKind::Drag) {
    float length = ViewportLength();
    if (length <= 0) return;
    // Content follows the pointer: dragging up (or left) brings later items in.
    float along = scrollDirection == ScrollDirection::Vertical ? pointer->delta.y : -pointer->delta.x;
    // Dragging 50 units up in a viewport 200 long moves the position by 0.25 items at a
    // sensitivity of 1.
    SetPosition(Clamped(position_ + along / length * scrollSensitivity));
  }
  if (kind == EventKind::EndDrag && snapEnabled) ScrollTo(std::round(position_), snapDuration, snapEasing);
}

}  // namespace tilehaven
