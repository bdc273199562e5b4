// Sliders: a value in a range, shown by a fill and a handle, set by code or by the pointer.
//
// The value always lies in [minValue, maxValue] (rounded to whole numbers when asked): every
// change of the value or of the range clamps it, and onValueChanged runs when the stored value
// actually changes.
#pragma once

#include <string>

#include "platform/handle.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_event.h"

namespace tilehaven {

class RectTransform;

enum class SliderDirection : int { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public Selectable {
 public:
  std::string typeName() const override { return "Slider"; }

  UiEvent<float> onValueChanged;
  Handle<RectTransform> fillRect;
  Handle<RectTransform> handleRect;
  SliderDirection direction = SliderDirection::LeftToRight;

  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  bool wholeNumbers() const { return wholeNumbers_; }
  float value() const { return value_; }
  // The value as a fraction of the range, 0 to 1 (0 for an empty range).
  float normalizedValue() const;

  void SetMinValue(float minimum);
  void SetMaxValue(float maximum);
  void SetWholeNumbers(bool whole);
  void SetValue(float value);
  void SetNormalizedValue(float fraction);
  void SetValueWithoutNotify(float value);
  // Sets the range and whole-number rule first and the value last, notifying once at most;
  // how templates configure a slider.
  void Configure(float minimum, float maximum, bool whole, float value);

  bool HandlesEvent(EventKind kind) const override;
  void OnUiEvent(EventKind kind, BaseEventData& data) override;

 protected:
  void OnEnable() override;

 private:
  float Clamp(float value) const;
  void Set(float value, bool notify);
  void UpdateVisuals();
  void SetFromPointer(Vector2 screenPoint);
  bool Reversed() const;
  int Axis() const;

  float minValue_ = 0;
  float maxValue_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;
};

}  // namespace tilehaven
