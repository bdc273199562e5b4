// BundleInfo: one file of a project (name, size in bytes, MD5 digest text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/util/result.h"

namespace OrvoABManager {

struct BundleInfo {
  std::string bundleName;  // file name inside the project's platform directory, suffix included
  std::int64_t bundleSize = 0;
  std::string md5;  // 32 lowercase hexadecimal digits; compared case-sensitively

  BundleInfo() = default;
  BundleInfo(std::string name, std::int64_t size, std::string digest)
      : bundleName(std::move(name)), bundleSize(size), md5(std::move(digest)) {}

  // As Profile::FromJson; a negative bundleSize is refused as well.
  static tilehaven::Result<BundleInfo> FromJson(std::string_view text, std::string_view sourceName);
  std::string ToJson() const;

  bool operator==(const BundleInfo&) const = default;
};

}  // namespace OrvoABManager
