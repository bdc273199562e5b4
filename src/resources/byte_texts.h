// Byte counts and speeds as short texts for progress displays ("3.25MB", "512.0KB/s").
#pragma once

#include <cstdint>
#include <string>

namespace OrvoABManager {

// Below 1 KB in bytes ("512B"), then KB with one decimal, MB and GB with two (1 KB = 1024 bytes).
std::string ByteSizeText(std::int64_t bytes);
// ByteSizeText of the bytes per second, followed by "/s".
std::string ByteSpeedText(std::int64_t bytesPerSecond);

}  // namespace OrvoABManager
