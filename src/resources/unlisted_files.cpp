/*
 * Cleans a project's data directory by comparing its files with a description. A set of names to
 * keep is built first, then one pass over the folder deletes the regular files that are neither in
 * that set nor part of a download. A deletion that fails is logged and the pass goes on with the
 * next file.
 */
#include "resources/unlisted_files.h"

#include <filesystem>
#include <set>
#include <string_view>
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

// A temporary file of a download, or the sidecar of one. A sidecar without its temporary file
// (the download ended and a crash came before the sidecar went) names nothing any more.
bool IsDownloadInProgress(const fs::path& folder, const std::string& name) {
  const std::string temp = DownloadFileRequest::tempSuffix;
  if (name.ends_with(temp)) return true;
  const std::string sidecar = temp + temporary_file_sidecar_suffix;
  if (!name.ends_with(sidecar)) return false;
  std::error_code status;
  // Only the sidecar suffix is cut off, so `a.tempFile.expected` is kept just while `a.tempFile`
  // exists.
  return fs::exists(folder / name.substr(0, name.size() - std::string_view(temporary_file_sidecar_suffix).size()), status);
}

}  // namespace

void RemoveUnlistedFiles(const std::string& projectName, const ProjectBuildInfo& description) {
  std::set<std::string> kept{OrvoABConst::project_build_info, ResourceSignature::description_signature, OrvoABConst::project_version};
  for (const BundleInfo& bundle : description.bundleInfos) kept.insert(bundle.bundleName);
  std::error_code status;
  const fs::path folder = OrvoABTools::DataPath(projectName);
  fs::directory_iterator entries(folder, status);
  if (status) return;  // nothing installed there
  for (const fs::directory_entry& entry : entries) {
    std::string name = entry.path().filename().string();
    // The cheap name checks come before the download check, which may have to query the disk for a
    // sidecar.
    if (!entry.is_regular_file(status) || kept.contains(name) || IsDownloadInProgress(folder, name)) continue;
    // `remove` gives false without an error when the file is already gone, so that case logs
    // nothing.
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
