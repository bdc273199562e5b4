// Scroller: the position of a recycling scroll view, in items, moved by dragging and by
// scroll-to animations with an easing curve.
//
// The position is a number of items (0 shows the first item at the view's offset point) kept
// between 0 and the last item. Dragging moves it by `scrollSensitivity` items per viewport
// length along `scrollDirection` (up and left show later items); with snapping, letting go
// scrolls to the nearest item over `snapDuration`. ScrollTo animates the position over a time
// with an easing curve on the frame clock, replacing any animation in progress; a drag stops it.
// onValueChanged is called with every new position, onSelectionChanged with the item an
// animation or a jump ended on. Both run on the frame thread (Update, UI events, the calls).
#pragma once

#include <functional>
#include <string>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/event_kind.h"
#include "platform/util/easing.h"

namespace tilehaven {

class RectTransform;

enum class ScrollDirection : int { Vertical = 0, Horizontal = 1 };

class Scroller : public Component, public UiEventHandler {
 public:
  std::string typeName() const override { return "Scroller"; }

  ScrollDirection scrollDirection = ScrollDirection::Vertical;
  float scrollSensitivity = 1;  // items per viewport length dragged
  bool snapEnabled = true;
  float snapDuration = 0.3f;
  Ease snapEasing = Ease::OutCubic;
  Handle<RectTransform> viewport;  // none: the scroller's own rectangle

  std::function<void(float position)> onValueChanged;
  std::function<void(int index)> onSelectionChanged;

  int totalCount() const { return totalCount_; }
  // Also brings the position back into the new range.
  void SetTotalCount(int count);
  float position() const { return position_; }
  bool animating() const { return animating_; }

  // At once: the position is the item, then onValueChanged and onSelectionChanged.
  void JumpTo(int index);
  // Over `duration` seconds with `ease` (0 or less: at once, as JumpTo).
  void ScrollTo(float position, float duration, Ease ease);

  bool HandlesEvent(EventKind kind) const override;
  void OnUiEvent(EventKind kind, BaseEventData& data) override;

 protected:
  void Update() override;

 private:
  void SetPosition(float position);
  float Clamped(float position) const;
  float ViewportLength() const;

  int totalCount_ = 0;
  float position_ = 0;
  bool animating_ = false;
  float from_ = 0;
  float to_ = 0;
  float duration_ = 0;
  float elapsed_ = 0;
  Ease ease_ = Ease::Linear;
};

}  // namespace tilehaven
