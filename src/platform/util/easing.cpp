// The easing curves: In forms, with Out and InOut made from them by reflection.
#include "platform/util/easing.h"

#include <cmath>
#include <numbers>
#include <string>

namespace tilehaven {
namespace {

constexpr std::array<std::string_view, 10> kCurves = {"Back", "Bounce", "Circ",  "Cubic", "Elastic",
                                                      "Expo", "Quad",   "Quart", "Quint", "Sine"};
constexpr double kPi = std::numbers::pi;
constexpr double kBack = 1.70158;

double OutBounce(double t) {
  constexpr double n = 7.5625, d = 2.75;
  // Four parabolas, each the bounce after the previous one.
  auto arc = [t](double centre, double floor) { return n * (t - centre) * (t - centre) + floor; };
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return arc(1.5 / d, 0.75);
  if (t < 2.5 / d) return arc(2.25 / d, 0.9375);
  return arc(2.625 / d, 0.984375);
}

// The In form of curve `curve` (0 to 9).
double In(int curve, double t) {
  switch (curve) {
    case 0: return t * t * ((kBack + 1) * t - kBack);
    case 1: return 1 - OutBounce(1 - t);
    case 2: return 1 - std::sqrt(1 - t * t);
    case 3: return t * t * t;
    case 4: return t == 0 || t == 1 ? t : -std::pow(2, 10 * t - 10) * std::sin((10 * t - 10.75) * (2 * kPi / 3));
    case 5: return t == 0 ? 0 : std::pow(2, 10 * t - 10);
    case 6: return t * t;
    case 7: return t * t * t * t;
    case 8: return t * t * t * t * t;
    default: return 1 - std::cos(t * kPi / 2);
  }
}

double Out(int curve, double t) {
  if (curve == 1) return OutBounce(t);
  return 1 - In(curve, 1 - t);
}

// InOut: the In curve over the first half and the Out curve over the second. Back and Elastic
// use wider parameters for it, as the standard equations do.
double InOut(int curve, double t) {
  if (curve == 0) {
    constexpr double s = kBack * 1.525;
    double u = 2 * t;
    return t < 0.5 ? u * u * ((s + 1) * u - s) / 2 : ((u - 2) * (u - 2) * ((s + 1) * (u - 2) + s) + 2) / 2;
  }
  if (curve == 4) {
    if (t == 0 || t == 1) return t;
    constexpr double c = 2 * kPi / 4.5;
    return t < 0.5 ? -(std::pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c)) / 2
                   : std::pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c) / 2 + 1;
  }
  if (curve == 5 && (t == 0 || t == 1)) return t;
  return t < 0.5 ? In(curve, 2 * t) / 2 : 1 - In(curve, 2 - 2 * t) / 2;
}

}  // namespace

std::string_view EaseName(Ease ease) {
  static const std::array<std::string, kEaseCount> names = [] {
    std::array<std::string, kEaseCount> all;
    all[0] = "Linear";
    for (int curve = 0; curve < 10; ++curve) {
      all[1 + curve] = "In" + std::string(kCurves[curve]);
      all[11 + curve] = "Out" + std::string(kCurves[curve]);
      all[21 + curve] = "InOut" + std::string(kCurves[curve]);
    }
    return all;
  }();
  auto number = static_cast<int>(ease);
  return number >= 0 && number < kEaseCount ? std::string_view(names[number]) : std::string_view("Linear");
}

float Evaluate(Ease ease, float t) {
  auto number = static_cast<int>(ease);
  double x = t;
  if (number >= 1 && number <= 10) return static_cast<float>(In(number - 1, x));
  if (number >= 11 && number <= 20) return static_cast<float>(Out(number - 11, x));
  if (number >= 21 && number <= 30) return static_cast<float>(InOut(number - 21, x));
  return t;
}

}  // namespace tilehaven
