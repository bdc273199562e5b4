// LoadAllAssetBundlesRequest: opens every bundle of a project's description, one after another.
//
// Each bundle but the manifest bundle goes through LoadAssetBundleAsync and is waited for; the
// outcome of each is not examined. Completes without error once all were tried, or with
// "LoadAllAssetBundles 失败!{path}文件不存在" when the project's description is missing. It runs
// on CoroutineStarter and ends with it.
#pragma once

#include <memory>
#include <string>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class LoadAllAssetBundlesRequest : public CustomAsyncOperation<LoadAllAssetBundlesRequest> {
 public:
  static std::shared_ptr<LoadAllAssetBundlesRequest> Start(const std::string& projectName);

 private:
  static tilehaven::FrameTask<> Run(std::shared_ptr<LoadAllAssetBundlesRequest> self, std::string projectName);
};

}  // namespace OrvoABManager
