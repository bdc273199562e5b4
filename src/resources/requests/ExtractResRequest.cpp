// Extraction of built-in resources into the data directory.
#include "resources/requests/ExtractResRequest.h"

#include "platform/util/composite_format.h"
#include "platform/services/console_log.h"
#include "platform/web/web_request.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/CopyFileRequest.h"
#include "resources/FileTools.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/manifest_slot.h"
#include "resources/name_checks.h"
#include "resources/signed_description.h"
#include "resources/version_commit.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::FrameTask;

FrameTask<> ExtractResRequest::CheckAndExtract(std::string projectName) {
  std::shared_ptr<ExtractResRequest> self = shared_from_this();  // the task keeps its request alive
  std::shared_ptr<CheckResUpdateRequest> check = AssetBundleManager::CheckResUpdate(projectName);
  co_await check;
  if (!check->error().empty()) {
    Completed(check->error());
    co_return;
  }
  co_await Extract(check->result);
  if (!isDone()) Completed(Format("the extraction of project {0} ended without completing", projectName));
}

FrameTask<> ExtractResRequest::Extract(std::shared_ptr<CheckUpdateResult> result) {
  std::shared_ptr<ExtractResRequest> self = shared_from_this();
  try {
    if (result == nullptr) {
      Completed("ExtractRes was given no check result");
      co_return;
    }
    if (result->updateType == UpdateType::DontNeedUpdate) {
      Completed();
      co_return;
    }
    const std::string project = result->projectName;
    std::shared_ptr<IsHaveBuiltInResRequest> builtIn = AssetBundleManager::IsHaveBuiltInRes(project);
    co_await builtIn;
    if (!builtIn->isHave) {
      Completed(Format("释放资源失败!未查询到内置资源{0}!", project));
      co_return;
    }
    if (result->updateType != UpdateType::ExtractLocal) {
      // Nothing is extracted for another verdict; saying so is the caller's cue, not a success.
      std::string text = Format("释放资源出错,未知类型{0}", ToString(result->updateType));
      tilehaven::ConsoleLog::Error(text);
      Completed(text);
      co_return;
    }
    co_await CopyAll(project);
    if (!isDone()) Completed(Format("the extraction of project {0} ended without completing", project));
  } catch (const std::exception& error) {
    Completed(error.what());
  }
}

FrameTask<> ExtractResRequest::CopyAll(std::string projectName) {
  std::shared_ptr<ExtractResRequest> self = shared_from_this();
  try {
    std::string path = OrvoABTools::BuildInDataPath(projectName, OrvoABConst::project_build_info);
    std::shared_ptr<tilehaven::WebRequest> read = tilehaven::WebRequest::Get(path);
    read->Send();
    co_await read;
    if (!read->error().empty()) {
      Completed(Format("cannot read the built-in description \"{0}\": {1}", path, read->error()));
      co_return;
    }
    tilehaven::Result<ProjectBuildInfo> parsed = ProjectBuildInfo::FromJson(read->text(), path);
    if (!parsed) {
      Completed(parsed.error());
      co_return;
    }
    const ProjectBuildInfo& description = parsed.value();
    if (auto unusable = FirstUnusableBundleName(projectName, description.bundleInfos)) {
      Completed(UnsafeNameError(path, *unusable));
      co_return;
    }
    // The version file goes first, so that no moment of the removal leaves it beside missing files.
    InvalidateVersion(projectName);
    FileTools::DeleteDirectory(OrvoABTools::DataPath(projectName));
    ReleaseManifestSlotOf(projectName);  // its file is gone
    const std::size_t count = description.bundleInfos.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& name = description.bundleInfos[i].bundleName;
      std::shared_ptr<CopyFileRequest> copy =
          FileTools::Copy(OrvoABTools::BuildInDataPath(projectName, name), OrvoABTools::LocalResPath(projectName, name));
      co_await copy;
      if (!copy->error().empty()) {
        Completed(copy->error());
        co_return;
      }
      CurrentExtractFile = name;
      SetProgress(static_cast<float>(i + 1) / static_cast<float>(count));
    }
    // Built-in projects are trusted as shipped; their signature, when there is one, goes along.
    CopyBuiltInSignature(projectName);
    std::shared_ptr<CopyFileRequest> copy = FileTools::Copy(path, OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info));
    co_await copy;
    if (!copy->error().empty()) {
      Completed(copy->error());
      co_return;
    }
    CommitVersion(projectName, description.version);
    Completed();
  } catch (const std::exception& error) {
    Completed(error.what());
  }
}

}  // namespace OrvoABManager
