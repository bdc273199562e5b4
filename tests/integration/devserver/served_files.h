// Files the dev server tests serve: small texts and a patterned binary whose every range differs.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tilehaven::test {

// Byte i is (i * 7 + 3) mod 251, so no two nearby ranges look alike.
inline std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251);
  return bytes;
}

inline void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr std::size_t pattern_size = 100000;

}  // namespace tilehaven::test
