#include "resources/unlisted_files.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/requests/DownloadFileRequest.h"
#include "resources/temporary_file_claim.h"

namespace OrvoABManager {

namespace fs = std::filesystem;

namespace {

// A temporary file of a download, or the sidecar that names its download.
bool IsDownloadInProgress(const std::string& name) {
  const std::string temp = DownloadFileRequest::tempSuffix;
  return name.ends_with(temp) || name.ends_with(temp + temporary_file_sidecar_suffix);
}

}  // namespace

void RemoveUnlistedFiles(const std::string& projectName, const ProjectBuildInfo& description) {
  std::set<std::string> kept{OrvoABConst::project_build_info, ResourceSignature::description_signature, OrvoABConst::project_version};
  for (const BundleInfo& bundle : description.bundleInfos) kept.insert(bundle.bundleName);
  std::error_code status;
  fs::directory_iterator entries(OrvoABTools::DataPath(projectName), status);
  if (status) return;  // nothing installed there
  for (const fs::directory_entry& entry : entries) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(status) || kept.contains(name) || IsDownloadInProgress(name)) continue;
    if (fs::remove(entry.path(), status)) {
      tilehaven::ConsoleLog::Log(
          tilehaven::Format("[Update] removed {0}: version {1} of project {2} no longer lists it", name, description.version, projectName));
    } else if (status) {
      tilehaven::ConsoleLog::Warning(tilehaven::Format("[Update] cannot remove {0}, which project {1} no longer lists: {2}",
                                                       entry.path().string(), projectName, status.message()));
    }
  }
}

}  // namespace OrvoABManager
