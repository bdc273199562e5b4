// Byte counts and speeds as texts.
#include "resources/byte_texts.h"

#include "platform/util/composite_format.h"

namespace OrvoABManager {

std::string ByteSizeText(std::int64_t bytes) {
  constexpr double kilo = 1024.0;
  auto value = static_cast<double>(bytes < 0 ? 0 : bytes);
  if (value < kilo) return tilehaven::Format("{0}B", static_cast<std::int64_t>(value));
  if (value < kilo * kilo) return tilehaven::Format("{0:F1}KB", value / kilo);
  if (value < kilo * kilo * kilo) return tilehaven::Format("{0:F2}MB", value / (kilo * kilo));
  return tilehaven::Format("{0:F2}GB", value / (kilo * kilo * kilo));
}

std::string ByteSpeedText(std::int64_t bytesPerSecond) { return ByteSizeText(bytesPerSecond) + "/s"; }

}  // namespace OrvoABManager
