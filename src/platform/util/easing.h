// The standard (Penner) easing curves over 0 to 1, for tweens, scrolling and Lua.
//
// Numbered as the easing library numbers them: Linear, then the ten In curves, the ten Out
// curves and the ten InOut curves, each group in the order Back, Bounce, Circ, Cubic, Elastic,
// Expo, Quad, Quart, Quint, Sine. Every curve gives 0 at 0 and 1 at 1; Back and Elastic leave
// the range in between.
#pragma once

#include <array>
#include <string_view>

namespace tilehaven {

// clang-format off: the groups of the numbering, one per line
enum class Ease : int {
  Linear = 0,
  InBack,
  InBounce,
  InCirc,
  InCubic,
  InElastic,
  InExpo,
  InQuad,
  InQuart,
  InQuint,
  InSine,
  OutBack,
  OutBounce,
  OutCirc,
  OutCubic,
  OutElastic,
  OutExpo,
  OutQuad,
  OutQuart,
  OutQuint,
  OutSine,
  InOutBack,
  InOutBounce,
  InOutCirc,
  InOutCubic,
  InOutElastic,
  InOutExpo,
  InOutQuad,
  InOutQuart,
  InOutQuint,
  InOutSine,
};
// clang-format on

inline constexpr int kEaseCount = 31;

// "Linear", "InBack", ... "InOutSine", by number.
std::string_view EaseName(Ease ease);

// The eased value of `t`; a number outside the 31 kinds is Linear.
float Evaluate(Ease ease, float t);

}  // namespace tilehaven
