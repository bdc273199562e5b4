// Easing functions: how a tween's progress (0 to 1 in time) maps to progress in value.
//
// The standard family (Robert Penner's equations): In starts slowly, Out ends slowly, InOut
// does both; Back overshoots, Elastic springs, Bounce bounces. Every ease maps 0 to 0 and 1 to
// 1; Back and Elastic leave [0, 1] in between.
#pragma once

#include <string_view>

namespace tilehaven {

enum class Ease : int {
  Linear = 0,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};
inline constexpr int kEaseCount = 31;

// Progress in value at progress in time `t` (clamped to [0, 1]).
float Evaluate(Ease ease, float t);
// "Linear", "InSine", ... in numbering order.
std::string_view EaseName(Ease ease);

}  // namespace tilehaven
