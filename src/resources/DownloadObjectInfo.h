// DownloadObjectInfo: one file to fetch, its destination and its expected size.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace OrvoABManager {

struct DownloadObjectInfo {
  std::string url;
  std::string localfile;    // destination path
  std::int64_t length = 0;  // expected size in bytes; 0 when unknown

  DownloadObjectInfo() = default;
  DownloadObjectInfo(std::string fileUrl, std::string destination, std::int64_t expectedLength)
      : url(std::move(fileUrl)), localfile(std::move(destination)), length(expectedLength) {}

  bool operator==(const DownloadObjectInfo&) const = default;
};

}  // namespace OrvoABManager
