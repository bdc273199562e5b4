// IGetProjectVersion: a provider of the current version of a resource project.
//
// A version query is registered by kind (AssetBundleManager::SetGetProjectVersion) and made
// afresh for every query. The request calls GetProjectVersion once, then polls isDone() once per
// frame; a provider may answer at once. Result() is meaningful when Error() is empty.
#pragma once

#include <string>

namespace OrvoABManager {

class IGetProjectVersion {
 public:
  virtual ~IGetProjectVersion() = default;
  // Starts finding the current version of the named project.
  virtual void GetProjectVersion(const std::string& projectName) = 0;
  virtual bool isDone() = 0;
  virtual std::string Result() = 0;
  // Empty text means success.
  virtual std::string Error() = 0;
};

}  // namespace OrvoABManager
