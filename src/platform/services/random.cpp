// The process's random generator.
#include "platform/services/random.h"

#include <random>

namespace tilehaven {
namespace {

// Draws every number from one static Mersenne Twister, so each draw advances the sequence for all
// callers and InitState reseeds it for all of them.
std::mt19937& Generator() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

int Random::Range(int minimum, int maximum) {
  if (maximum <= minimum) return minimum;
  // The distribution includes both ends, hence the - 1: Range(0, 3) gives 0, 1 or 2.
  return std::uniform_int_distribution<int>(minimum, maximum - 1)(Generator());
}

float Random::Range(float minimum, float maximum) {
  if (maximum < minimum) return Range(maximum, minimum);
  return minimum + (maximum - minimum) * value();
}

// A float holds every integer up to 2^24 exactly, so both 0 and 1 can come up.
float Random::value() { return std::uniform_int_distribution<int>(0, 1 << 24)(Generator()) / static_cast<float>(1 << 24); }

void Random::InitState(int seed) { Generator().seed(static_cast<std::mt19937::result_type>(seed)); }

}  // namespace tilehaven
