// The easing equations.
#include "platform/tween/ease.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tilehaven {
namespace {

// Maps progress in time to progress in value by computing one In curve per family and mirroring it
// for the Out and InOut forms. Evaluate splits the enum number into family and form, so the
// enumerators, the cases of In and the name table must keep the same order.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBack = 1.70158f;  // about 10% overshoot

// Four parabolas, each lower than the one before.
float OutBounce(float t) {
  // n equals d squared, so neighbouring arcs meet at 1: at t = 1/d the first gives n/d² = 1, and
  // the second starts with 0.25 + 0.75.
  constexpr float n = 7.5625f, d = 2.75f;
  auto arc = [](float u, float top) { return n * u * u + top; };
  if (t < 1 / d) return arc(t, 0);
  if (t < 2 / d) return arc(t - 1.5f / d, 0.75f);
  if (t < 2.5f / d) return arc(t - 2.25f / d, 0.9375f);
  return arc(t - 2.625f / d, 0.984375f);
}

// The In form of a family; Out and InOut follow from it by symmetry.
float In(int family, float t) {
  switch (family) {
    case 0: return 1 - std::cos(t * kPi / 2);  // sine
    case 1: return t * t;
    case 2: return t * t * t;
    case 3: return t * t * t * t;
    case 4: return t * t * t * t * t;
    // The power alone would give 2^-10, about 0.001, at t = 0.
    case 5: return t == 0 ? 0 : std::pow(2.0f, 10 * t - 10);  // expo
    case 6: return 1 - std::sqrt(1 - t * t);                  // circ
    case 7: return t * t * ((kBack + 1) * t - kBack);         // back
    case 8:                                                   // elastic
      return t == 0 || t == 1 ? t : -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
    default: return 1 - OutBounce(1 - t);  // bounce
  }
}

}  // namespace

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (ease == Ease::Linear) return t;
  // Leaving out Linear puts the rest in groups of three: OutQuad is 5, so index 4, family 1, form
  // 1 (Out).
  int index = static_cast<int>(ease) - 1;
  int family = index / 3;
  switch (index % 3) {
    case 0: return In(family, t);
    case 1: return 1 - In(family, 1 - t);
    // With InOutQuad, t = 0.75 gives 1 - In(0.5) / 2 = 0.875.
    default: return t < 0.5f ? In(family, 2 * t) / 2 : 1 - In(family, 2 - 2 * t) / 2;
  }
}

std::string_view EaseName(Ease ease) {
  static constexpr std::array<std::string_view, kEaseCount> kNames = {
      "Linear",    "InSine",     "OutSine",    "InOutSine",    "InQuad",     "OutQuad",   "InOutQuad",  "InCubic",
      "OutCubic",  "InOutCubic", "InQuart",    "OutQuart",     "InOutQuart", "InQuint",   "OutQuint",   "InOutQuint",
      "InExpo",    "OutExpo",    "InOutExpo",  "InCirc",       "OutCirc",    "InOutCirc", "InBack",     "OutBack",
      "InOutBack", "InElastic",  "OutElastic", "InOutElastic", "InBounce",   "OutBounce", "InOutBounce"};
  int index = static_cast<int>(ease);
  return index >= 0 && index < kEaseCount ? kNames[static_cast<std::size_t>(index)] : "Linear";
}

}  // namespace tilehaven
