// Checks of names used as path components.
#include "resources/name_checks.h"

#include <stdexcept>

#include "platform/util/composite_format.h"
#include "platform/util/message_excerpt.h"
#include "platform/util/path_safety.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/requests/DownloadFileRequest.h"
#include "resources/temporary_file_claim.h"

namespace OrvoABManager {

// Decides whether names and versions can become file names, folders or parts of a URL, and builds
// the error texts for those that cannot. OrvoABTools::IsSafePathComponent is the base of each
// check; file names must also avoid those the manager uses itself, and versions the characters
// special in a URL. The checks return their answer and leave the reaction to the caller, except
// RequireSafeProjectName, which throws.
bool IsUsableFileName(std::string_view projectName, std::string_view name) {
  if (!OrvoABTools::IsSafePathComponent(name)) return false;
  if (name == OrvoABConst::project_version || name == ".unpacking" || name == ResourceSignature::description_signature) return false;
  // The size test makes this an exact match with the archive's name: for project "Hall" it refuses
  // "Hall.zip" (4 + 4 characters) but lets "Hall_extra.zip" through.
  if (name.size() == projectName.size() + 4 && name.starts_with(projectName) && name.ends_with(".zip")) return false;
  // A sidecar's name continues after the temporary suffix, so the plain suffix test below would
  // not catch it.
  if (name.ends_with(std::string(DownloadFileRequest::tempSuffix) + temporary_file_sidecar_suffix)) return false;
  return !name.ends_with(DownloadFileRequest::tempSuffix);
}

std::optional<std::string> FirstUnusableBundleName(std::string_view projectName, const std::vector<BundleInfo>& bundles) {
  for (const BundleInfo& bundle : bundles) {
    // The list is searched in order and the offending name is returned as a copy, ready for
    // UnsafeNameError.
    if (!IsUsableFileName(projectName, bundle.bundleName)) return bundle.bundleName;
  }
  return std::nullopt;
}

std::string UnsafeNameError(std::string_view where, std::string_view name) {
  // The rejected name is untrusted text, so only its MessageExcerpt goes into the message.
  return tilehaven::Format(
      "{0} names the file \"{1}\", which is not a safe file name (one path component of at most {2} bytes without "
      "control characters, not version.txt, the project archive or a temporary file)",
      where, tilehaven::MessageExcerpt(name), tilehaven::kMaxFileNameBytes);
}

void RequireSafeProjectName(std::string_view projectName) {
  if (!OrvoABTools::IsSafePathComponent(projectName)) throw std::runtime_error(UnsafeProjectNameError(projectName));
}

std::string UnsafeProjectNameError(std::string_view projectName) {
  return tilehaven::Format(
      "refusing the project name \"{0}\": it is not one safe folder name (one path component of at most {1} "
      "bytes without control characters)",
      tilehaven::MessageExcerpt(projectName), tilehaven::kMaxFileNameBytes);
}

bool IsUsableVersion(std::string_view version) {
  // The version goes into the address unescaped: in "1.0#2" everything from '#' on would be read
  // as a fragment, and '%' would start an escape.
  return OrvoABTools::IsSafePathComponent(version) && version.find_first_of(" ?#%") == std::string_view::npos;
}

std::string UnusableVersionError(std::string_view projectName, std::string_view version) {
  return tilehaven::Format(
      "the version \"{0}\" given for project {1} cannot be part of a download address (it must be one path component "
      "without white space, '?', '#' or '%')",
      tilehaven::MessageExcerpt(version), tilehaven::MessageExcerpt(projectName));
}

}  // namespace OrvoABManager
