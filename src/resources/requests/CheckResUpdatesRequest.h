// CheckResUpdatesRequest: checks a project and each of its direct dependencies.
//
// Made anew by every AssetBundleManager::CheckResUpdates call. Its FrameTask waits for
// initialisation if needed, asks the project's dependencies, then checks the project followed
// by its direct dependencies in description order (not recursive, duplicates kept), one after
// the other. `results` has one slot per project from the start; the first check that fails
// ends the request with "检测{0}资源出错:{1}" and leaves the later slots empty. A verdict of
// `Error` is not a failure here: it sits in its slot for the caller to judge. The request is
// marked completed without touching progress, except for an empty project name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/records/CheckUpdateResult.h"

namespace OrvoABManager {

class CheckResUpdatesRequest : public CustomAsyncOperation<CheckResUpdatesRequest> {
 public:
  tilehaven::FrameTask<> CheckResUpdates(std::string projectName);

  // One slot per checked project, in check order; empty slots after a failure.
  std::vector<std::shared_ptr<CheckUpdateResult>> results;
};

}  // namespace OrvoABManager
