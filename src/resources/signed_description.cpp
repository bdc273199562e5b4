// Fetching and checking description signatures, and keeping local descriptions with theirs.
#include "resources/signed_description.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/services/console_log.h"
#include "platform/services/file_system.h"
#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/request_start.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::Format;

namespace {

std::string LocalSignaturePath(const std::string& projectName) {
  return OrvoABTools::LocalResPath(projectName, ResourceSignature::description_signature);
}

// Logs the text and hands the same text back, so one expression can both report a refusal and
// build the failed result from it.
std::string Refuse(std::string error) {
  tilehaven::ConsoleLog::Error(error);
  return error;
}

// The file's bytes, or none when it is missing or unreadable (then it is rewritten anyway).
std::optional<std::string> CurrentBytes(const std::string& path) {
  std::error_code status;
  // The error_code overload keeps a failed status query from throwing: a folder or an unreachable
  // path gives none, just as a missing file does.
  if (!fs::is_regular_file(path, status)) return std::nullopt;
  tilehaven::Result<std::string> bytes = tilehaven::ReadFileBytes(path);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace

// Searches linearly for an exact, case-sensitive match; of duplicate names the first one wins. The
// pointer refers into `info.bundleInfos`, so it holds only while this object lives and that list
// is unchanged.
const BundleInfo* VerifiedDescription::Entry(std::string_view fileName) const {
  auto found = std::find_if(info.bundleInfos.begin(), info.bundleInfos.end(),
                            [&](const BundleInfo& bundle) { return bundle.bundleName == fileName; });
  return found == info.bundleInfos.end() ? nullptr : &*found;
}

// The strings are taken by value because the task needs its own copies across the wait for the
// signature file, when the caller's may be gone.
tilehaven::FrameTask<tilehaven::Result<std::string>> CheckServerSignature(std::string projectName, std::string version,
                                                                          std::string descriptionBytes, std::string descriptionUrl) {
  using Outcome = tilehaven::Result<std::string>;
  std::string why;
  // A façade exception leaves `file` null and its message in `why`; otherwise the reason for a
  // failure comes from the request's own error.
  auto file = StartOrExplain(
      [&] { return AssetBundleManager::GetFileFromServer(projectName, version, ResourceSignature::description_signature); }, why);
  if (file != nullptr) co_await file;
  if (file == nullptr || !file->error().empty()) {
    // Without a request there is no address to quote, so it is built from the description's: one
    // ending in `project_build_info.json` gives the same with `.sig` added.
    std::string signatureUrl = file != nullptr ? file->request_url : descriptionUrl + ".sig";
    co_return Outcome::Failure(
        Refuse(Format("project {0}: the description {1} is refused: its signature {2} cannot be had ({3}); "
                      "this build accepts only signed project descriptions",
                      projectName, descriptionUrl, signatureUrl, file != nullptr ? file->error() : why)));
  }
  // The check covers the bytes the caller passed in, so the caller must keep exactly these and not
  // a re-serialised copy.
  tilehaven::Status verified = ResourceSignature::VerifyDescription(descriptionBytes, file->text, descriptionUrl);
  if (!verified) {
    co_return Outcome::Failure(
        Refuse(Format("project {0}: the description is refused: {1} (signature {2})", projectName, verified.error(), file->request_url)));
  }
  co_return file->text;
}

void WriteLocalDescription(const std::string& projectName, std::string_view bytes, std::string_view signatureText) {
  fs::create_directories(OrvoABTools::DataPath(projectName));
  if (signatureText.empty()) {
    tilehaven::files::DeleteFileIfExists(LocalSignaturePath(projectName));
  } else {
    tilehaven::files::WriteAtomically(LocalSignaturePath(projectName), signatureText);
  }
  tilehaven::files::WriteAtomically(OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info), bytes);
}

void KeepLocalDescription(const std::string& projectName, const VerifiedDescription& verified) {
  std::string path = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
  // An unsigned description has no signature file: nothing to write then either (a full disk
  // must not fail a project whose files are all in place).
  std::optional<std::string> signature = CurrentBytes(LocalSignaturePath(projectName));
  // A missing description gives none, which differs from any bytes, even empty ones. A missing
  // signature counts as empty: for an unsigned description it compares equal and nothing is
  // written, while a leftover signature differs and leads to the rewrite that removes it.
  if (CurrentBytes(path) == verified.bytes && signature.value_or("") == verified.signature) return;
  WriteLocalDescription(projectName, verified.bytes, verified.signature);
}

void CopyBuiltInSignature(const std::string& projectName) {
  std::string builtIn = OrvoABTools::BuildInDataPath(projectName, ResourceSignature::description_signature);
  std::optional<std::string> signature = CurrentBytes(builtIn);
  if (!signature) {
    tilehaven::files::DeleteFileIfExists(LocalSignaturePath(projectName));
    return;
  }
  fs::create_directories(OrvoABTools::DataPath(projectName));
  tilehaven::files::WriteAtomically(LocalSignaturePath(projectName), *signature);
}

}  // namespace OrvoABManager
