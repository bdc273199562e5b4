// Angles between 2D vectors, in single precision as the engine computes them.
#include "diagnostics/Vector2Tool.h"

#include <algorithm>
#include <cmath>
#include <numbers>

float Vector2Tool::SignedAngle(tilehaven::Vector2 from, tilehaven::Vector2 to) {
  float lengths = std::sqrt((from.x * from.x + from.y * from.y) * (to.x * to.x + to.y * to.y));
  if (lengths < 1e-15f) return 0;
  float cosine = std::clamp((from.x * to.x + from.y * to.y) / lengths, -1.0f, 1.0f);
  float angle = std::acos(cosine) * 180.0f / std::numbers::pi_v<float>;
  float cross = from.x * to.y - from.y * to.x;
  return cross < 0 ? -angle : angle;
}
