// DownloadObjectInfo: one file to fetch, its destination, its expected size and digest.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace OrvoABManager {

struct DownloadObjectInfo {
  std::string url;
  std::string localfile;    // destination path
  std::int64_t length = 0;  // expected size in bytes; 0 when unknown
  std::string md5;          // digest the file must have to replace the destination; empty: not checked

  DownloadObjectInfo() = default;
  DownloadObjectInfo(std::string fileUrl, std::string destination, std::int64_t expectedLength)
      : url(std::move(fileUrl)), localfile(std::move(destination)), length(expectedLength) {}
  DownloadObjectInfo(std::string fileUrl, std::string destination, std::int64_t expectedLength, std::string expectedMd5)
      : url(std::move(fileUrl)), localfile(std::move(destination)), length(expectedLength), md5(std::move(expectedMd5)) {}

  bool operator==(const DownloadObjectInfo&) const = default;
};

}  // namespace OrvoABManager
