// CustomGetProjectVersion: the app's version provider, answering at once with the version
// the account server's version check gave for all resource projects.
#pragma once

#include <string>

#include "resources/IGetProjectVersion.h"

class CustomGetProjectVersion : public OrvoABManager::IGetProjectVersion {
 public:
  void GetProjectVersion(const std::string& projectName) override;
  bool isDone() override { return true; }
  std::string Result() override;
  std::string Error() override { return {}; }
};
