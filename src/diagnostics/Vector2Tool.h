// Vector2Tool: the signed angle between two 2D vectors.
#pragma once

#include "platform/vector3.h"

class Vector2Tool {
 public:
  // Degrees from `from` to `to`, -180 to 180, positive counter-clockwise; 0 when either is
  // (nearly) zero; opposite vectors give 180.
  static float SignedAngle(tilehaven::Vector2 from, tilehaven::Vector2 to);
};
