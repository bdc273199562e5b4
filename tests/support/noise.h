// Bytes that do not compress (xorshift), the same for the same seed: file contents whose size a
// zip archive keeps. Shared by the tests and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tilehaven::test {

inline std::string Noise(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (std::size_t j = 0; j < 8 && i + j < size; ++j) bytes[i + j] = static_cast<char>(state >> (8 * j));
  }
  return bytes;
}

}  // namespace tilehaven::test
