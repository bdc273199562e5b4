// The text form of an update check's verdict.
#include "resources/records/CheckUpdateResult.h"

#include "platform/util/composite_format.h"

namespace OrvoABManager {

// Renders the verdict as labelled lines for reading, not for parsing back.
std::string CheckUpdateResult::ToString() const {
  std::string text;
  text += "projectName:" + projectName + "\n";
  text += "UpdateType:" + OrvoABManager::ToString(updateType) + "\n";
  // Dividing as double keeps the fraction: 1536 bytes gives 1.5, where integer division would give
  // 1.
  text += tilehaven::Format("updateSize:{0}kb\n", static_cast<double>(updateSize) / 1024.0);
  text += "message:" + message + "\n";
  text += "version:" + version + "\n";
  text += "update_date:" + updateDate + "\n";
  text += "需要更新的文件列表:\n";
  // An unset list and an empty one print alike, the heading alone.
  if (need_update_bundles) {
    for (const BundleInfo& bundle : *need_update_bundles) text += bundle.bundleName + "\n";
  }
  return text;
}

}  // namespace OrvoABManager
