// GetProjectVersionRequest: asks the registered version query for a project's current version.
//
// Made by AssetBundleManager::GetProjectVersion (key "GetProjectVersion:{0}") with a fresh
// query instance, whose only user it is. Its FrameTask fails at once in LOCAL mode (no server
// version is needed there); otherwise it calls the query and polls it once per frame until it is
// done (within the first step when it answers at once), then takes its version or its error. The
// request is marked completed without touching progress, and the instance is released in every
// case, also when the task is stopped or a step throws.
#pragma once

#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/IGetProjectVersion.h"
#include "resources/records/resource_enums.h"

namespace OrvoABManager {

class GetProjectVersionRequest : public CustomAsyncOperation<GetProjectVersionRequest> {
 public:
  // Throws std::invalid_argument " 接口 IGetProjectVersion is null！请设置后重试! " without an instance.
  explicit GetProjectVersionRequest(std::shared_ptr<IGetProjectVersion> instance);

  // The FrameTask body.
  virtual tilehaven::FrameTask<> GetProjectVersion(std::string projectName, UpdateMode updateModel);

  // The query instance while the request runs; none once it was released.
  std::shared_ptr<IGetProjectVersion> getProjectVersion;
  std::string version;
};

}  // namespace OrvoABManager
