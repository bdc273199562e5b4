// Scroll views: a content rectangle moved inside a viewport by dragging, scrolling or code.
//
// The normalized position says where the viewport is over the content along each axis: 0 is
// the left or bottom edge, 1 the right or top edge (so a vertical list starts at 1). When the
// content is no larger than the viewport along an axis, that axis does not move. Movement stops
// at the content's edges (an elastic movement type is treated as clamped: there is no inertia).
// Positions are read from the current layout; the event system brings it up to date first.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/event_kind.h"
#include "platform/ui/ui_event.h"
#include "platform/vector3.h"

namespace tilehaven {

class RectTransform;

enum class MovementType : int { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollRect : public Component, public UiEventHandler {
 public:
  std::string typeName() const override { return "ScrollRect"; }

  Handle<RectTransform> content;
  Handle<RectTransform> viewport;  // none: the scroll view's own rectangle
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float scrollSensitivity = 1;
  UiEvent<Vector2> onValueChanged;

  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 position);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void SetHorizontalNormalizedPosition(float value);
  void SetVerticalNormalizedPosition(float value);

  bool HandlesEvent(EventKind kind) const override;
  void OnUiEvent(EventKind kind, BaseEventData& data) override;

 private:
  float Normalized(int axis) const;
  void SetNormalized(int axis, float value, bool notify);
  // Moves the content by a screen-space distance along the allowed axes.
  void MoveContent(Vector2 screenDelta);
  const RectTransform* View() const;
};

}  // namespace tilehaven
