// GetProjectVersionDefault: the built-in version query, reading "{url}/versions/{P}/version.txt".
//
// A component, so that it can run its own FrameTask: GetProjectVersion starts it on this
// component; it waits one frame, fetches the version file of the project's profile URL and
// answers with the text trimmed of surrounding white space, or with the web request's error.
// The task dies with the component; a query whose component is destroyed never answers, which
// the version request notices (it checks that the component still lives).
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/frame_task.h"
#include "resources/IGetProjectVersion.h"

namespace OrvoABManager {

class GetProjectVersionDefault : public tilehaven::Component, public IGetProjectVersion {
 public:
  std::string typeName() const override { return "GetProjectVersionDefault"; }

  void GetProjectVersion(const std::string& projectName) override;
  bool isDone() override { return is_done; }
  std::string Result() override { return version; }
  std::string Error() override { return error; }

  // The address of a project's version file below a download URL.
  static std::string VersionFileUrl(const std::string& url, const std::string& projectName);

  std::string error;
  bool is_done = false;
  std::string version;

 private:
  tilehaven::FrameTask<> Query(std::string projectName);
};

}  // namespace OrvoABManager
