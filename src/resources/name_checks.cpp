// Checks of names used as path components.
#include "resources/name_checks.h"

#include "platform/util/composite_format.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/requests/DownloadFileRequest.h"
#include "resources/temporary_file_claim.h"

namespace OrvoABManager {

bool IsUsableFileName(std::string_view projectName, std::string_view name) {
  if (!OrvoABTools::IsSafePathComponent(name)) return false;
  if (name == OrvoABConst::project_version || name == ".unpacking" || name == ResourceSignature::description_signature) return false;
  if (name.size() == projectName.size() + 4 && name.starts_with(projectName) && name.ends_with(".zip")) return false;
  if (name.ends_with(std::string(DownloadFileRequest::tempSuffix) + temporary_file_sidecar_suffix)) return false;
  return !name.ends_with(DownloadFileRequest::tempSuffix);
}

std::optional<std::string> FirstUnusableBundleName(std::string_view projectName, const std::vector<BundleInfo>& bundles) {
  for (const BundleInfo& bundle : bundles) {
    if (!IsUsableFileName(projectName, bundle.bundleName)) return bundle.bundleName;
  }
  return std::nullopt;
}

std::string UnsafeNameError(std::string_view where, std::string_view name) {
  return tilehaven::Format(
      "{0} names the file \"{1}\", which is not a safe file name (one path component, not version.txt, the project "
      "archive or a temporary file)",
      where, name);
}

}  // namespace OrvoABManager
