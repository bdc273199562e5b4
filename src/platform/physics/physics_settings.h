// Gravity of the two physics worlds, read at every step. Process-wide; the process reset
// restores the defaults.
#pragma once

#include "platform/vector3.h"

namespace tilehaven {

struct Physics {
  static Vector3 gravity;  // default (0, -9.81, 0)
};

struct Physics2D {
  static Vector2 gravity;  // default (0, -9.81)
};

}  // namespace tilehaven
