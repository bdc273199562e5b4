// ProjectBuildInfo: the project description "project_build_info.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/util/result.h"
#include "resources/records/BundleInfo.h"

namespace OrvoABManager {

struct ProjectBuildInfo {
  std::string projectName;
  std::string displayName;
  std::vector<std::string> dependenceProject;
  std::vector<BundleInfo> bundleInfos;  // every file of the bundle set, the manifest bundle included
  std::string suffix;                   // of every bundle file name except the manifest bundle's
  std::string version;
  std::string update_message;
  std::string update_date;
  // Grows with every build the publisher signs, so that a signed build can refuse an older
  // description; 0 for descriptions written before there was one (and then not written).
  std::int64_t sequence = 0;

  // Keys are the field names; missing keys keep the defaults, unknown keys are ignored, a value
  // of the wrong type fails with a message naming the key path and `sourceName`.
  static tilehaven::Result<ProjectBuildInfo> FromJson(std::string_view text, std::string_view sourceName);
  static tilehaven::Result<ProjectBuildInfo> FromFile(const std::filesystem::path& path);
  // Fields in declaration order, two-space indentation: the packer's builds are reproducible.
  std::string ToJson() const;

  bool operator==(const ProjectBuildInfo&) const = default;
};

}  // namespace OrvoABManager
