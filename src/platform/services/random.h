// Random numbers for scripts: one generator for the process, seeded from the system at first use.
#pragma once

namespace tilehaven {

class Random {
 public:
  // An integer in [minimum, maximum) (minimum when the range is empty).
  static int Range(int minimum, int maximum);
  // A number in [minimum, maximum].
  static float Range(float minimum, float maximum);
  // A number in [0, 1].
  static float value();
  // Restarts the sequence: the same seed gives the same numbers.
  static void InitState(int seed);
};

}  // namespace tilehaven
