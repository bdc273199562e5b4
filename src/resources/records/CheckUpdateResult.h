// CheckUpdateResult: the verdict of an update check of one project, and what it would cost.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/records/BundleInfo.h"
#include "resources/records/resource_enums.h"

namespace OrvoABManager {

struct VerifiedDescription;

class CheckUpdateResult {
 public:
  CheckUpdateResult() = default;
  explicit CheckUpdateResult(std::string project) : projectName(std::move(project)) {}

  UpdateType updateType = UpdateType::Update;
  // Bytes to download: the bundles to fetch, or the archive's length for DownloadZip.
  std::int64_t updateSize = 0;
  // The description's update_message after a content comparison, or an error text.
  std::string message;
  // Declared for callers; the check never fills it.
  std::optional<std::vector<std::string>> need_update_files;
  std::string projectName;
  // Set only by a content comparison: the bundles to download, the description itself last.
  std::optional<std::vector<BundleInfo>> need_update_bundles;
  // The server's current version, once it was asked.
  std::string version;
  std::string updateDate;
  // The server's description as the check accepted it (verified first in a build that checks
  // resource signatures): the update trusts only the digests it lists and writes exactly its bytes.
  std::shared_ptr<const VerifiedDescription> verifiedDescription;
  // Whether the app ships the project, as the check found it: a check that verifies an update of
  // the same sequence need not ask again.
  std::optional<bool> hasBuiltIn;

  // One line per field, each ending with "\n", then "需要更新的文件列表:" and one line per bundle.
  std::string ToString() const;
};

}  // namespace OrvoABManager
