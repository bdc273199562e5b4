// Extraction of built-in resources into the data directory.
#include "resources/requests/ExtractResRequest.h"
#include "resources/archive_switch.h"

#include <algorithm>
#include <stdexcept>

#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "platform/web/web_request.h"
#include "resources/AssetBundleManager.h"
#include "resources/FileTools.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/disk_space.h"
#include "resources/manifest_slot.h"
#include "resources/name_checks.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/CopyFileRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "resources/requests/check_then_apply.h"
#include "resources/signed_description.h"
#include "resources/version_commit.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::FrameTask;

// Hands Extract over as the step that takes the check's result, so a start by project name and a
// start by check result end in the same code.
FrameTask<> ExtractResRequest::CheckAndExtract(std::string projectName) {
  return CheckThenApply(shared_from_this(), std::move(projectName), &ExtractResRequest::Extract);
}

// Each failure below is thrown, including those from CopyAll, and the catch at the end turns it
// into the request's error, so no path leaves the request open.
FrameTask<> ExtractResRequest::Extract(std::shared_ptr<CheckUpdateResult> result) {
  // The coroutine frame itself holds only a raw this; the shared pointer keeps the request alive
  // while it is suspended.
  std::shared_ptr<ExtractResRequest> self = shared_from_this();
  try {
    if (result == nullptr) throw std::runtime_error("ExtractRes was given no check result");
    RequireSafeProjectName(result->projectName);
    // Answered before the built-in lookup, so a project without built-in resources also succeeds
    // when nothing needs doing.
    if (result->updateType == UpdateType::DontNeedUpdate) {
      Completed();
      co_return;
    }
    // A copy of its own, because the result is shared and may be changed by another holder during
    // the waits below.
    const std::string project = result->projectName;
    std::shared_ptr<IsHaveBuiltInResRequest> builtIn = AssetBundleManager::IsHaveBuiltInRes(project);
    co_await builtIn;
    if (!builtIn->isHave) throw std::runtime_error(Format("释放资源失败!未查询到内置资源{0}!", project));
    if (result->updateType != UpdateType::ExtractLocal) {
      // Nothing is extracted for another verdict; saying so is the caller's cue, not a success.
      std::string text = Format("释放资源出错,未知类型{0}", ToString(result->updateType));
      tilehaven::ConsoleLog::Error(text);
      throw std::runtime_error(text);
    }
    // CopyAll calls Completed itself as its last step, so nothing may complete the request again
    // here.
    co_await Part(CopyAll(project));
  } catch (...) {
    FailWith(std::current_exception());
  }
}

// Works in two halves: reading, parsing, name checks and the space check come first and leave the
// old data untouched when they throw; from InvalidateVersion on, the old data is being replaced
// and a failure leaves the project incomplete.
FrameTask<> ExtractResRequest::CopyAll(std::string projectName) {
  std::shared_ptr<ExtractResRequest> self = shared_from_this();
  std::string path = OrvoABTools::BuildInDataPath(projectName, OrvoABConst::project_build_info);
  std::shared_ptr<tilehaven::WebRequest> read = tilehaven::WebRequest::Get(path);
  read->Send();
  co_await read;
  if (!read->error().empty()) {
    throw std::runtime_error(Format("cannot read the built-in description \"{0}\": {1}", path, read->error()));
  }
  tilehaven::Result<ProjectBuildInfo> parsed = ProjectBuildInfo::FromJson(read->text(), path);
  if (!parsed) throw std::runtime_error(parsed.error());
  // Refers into parsed, which must therefore stay in scope until the version is committed.
  const ProjectBuildInfo& description = parsed.value();
  if (auto unusable = FirstUnusableBundleName(projectName, description.bundleInfos)) {
    throw std::runtime_error(UnsafeNameError(path, *unusable));
  }
  // The old files make room as they go; the built-in ones must fit in what is left.
  std::uint64_t listed = read->text().size();
  // A negative size counts as 0; cast directly it would wrap and lower the sum. A description of
  // 2000 bytes with sizes 500, -1 and 300 gives 2800.
  for (const BundleInfo& bundle : description.bundleInfos)
    listed += static_cast<std::uint64_t>(std::max<std::int64_t>(bundle.bundleSize, 0));
  const std::string folder = OrvoABTools::DataPath(projectName);
  tilehaven::Status room = RequireFreeSpace(folder, listed, FolderBytes(folder), Format("the extraction of project {0}", projectName));
  if (!room) throw std::runtime_error(room.error());
  // The version file goes first, so that no moment of the removal leaves it beside missing files.
  InvalidateVersion(projectName);
  FileTools::DeleteDirectory(OrvoABTools::DataPath(projectName));
  RemoveArchiveLeftovers(projectName, /*keepDownload=*/false, /*fromUpdate=*/false);  // beside the folder
  ReleaseManifestSlotOf(projectName);                                                 // its file is gone
  const std::size_t count = description.bundleInfos.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = description.bundleInfos[i].bundleName;
    std::shared_ptr<CopyFileRequest> copy =
        FileTools::Copy(OrvoABTools::BuildInDataPath(projectName, name), OrvoABTools::LocalResPath(projectName, name));
    co_await copy;
    if (!copy->error().empty()) throw std::runtime_error(copy->error());
    CurrentExtractFile = name;
    // Four bundles report 0.25, 0.5, 0.75 and 1. An empty list skips the loop, so count is never a
    // zero divisor. Progress reaches 1 before the description and version are written.
    SetProgress(static_cast<float>(i + 1) / static_cast<float>(count));
  }
  // Built-in projects are trusted as shipped; their signature, when there is one, goes along.
  CopyBuiltInSignature(projectName);
  // Copied after the bundles, so a description in the new folder implies that every bundle it
  // lists was copied.
  std::shared_ptr<CopyFileRequest> copy = FileTools::Copy(path, OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info));
  co_await copy;
  if (!copy->error().empty()) throw std::runtime_error(copy->error());
  CommitVersion(projectName, description.version);
  Completed();
}

}  // namespace OrvoABManager
