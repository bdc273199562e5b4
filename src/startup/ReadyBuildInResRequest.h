// ReadyBuildInResRequest: makes sure a project shipped in the app is present in the data
// directory, extracting the built-in copy when it is not.
//
// Started by ReadyBuildInResRequest::Start on the resource manager's runner. Its FrameTask waits
// for initialisation when needed, probes the built-in data, and completes at once when the
// project is already on the device; otherwise it waits for ExtractRes. Completion: always; the
// error is "请内置启动界面的资源!" for a project the app does not ship, the extraction's error
// when extracting failed, or the initialisation's failure.
#pragma once

#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

class ReadyBuildInResRequest : public OrvoABManager::CustomAsyncOperation<ReadyBuildInResRequest> {
 public:
  tilehaven::FrameTask<> ReadyBuildInRes(std::string projectName);

  static std::shared_ptr<ReadyBuildInResRequest> Start(const std::string& projectName);
};
