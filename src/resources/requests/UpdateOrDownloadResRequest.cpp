// Applying download verdicts: bundle by bundle with verification rounds, or the whole archive.
#include "resources/requests/UpdateOrDownloadResRequest.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/archive_install.h"
#include "resources/byte_texts.h"
#include "resources/manifest_slot.h"
#include "resources/name_checks.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/DownloadFileRequest.h"
#include "resources/requests/DownloadFilesRequest.h"
#include "resources/requests/check_then_apply.h"
#include "resources/requests/request_prologue.h"
#include "resources/signed_description.h"
#include "resources/version_commit.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::FrameTask;

namespace {

// The listed files, the description first: once any bundle of the new version is in place, so is
// its description. A check that finds every bundle matching records the version without looking
// at the description, so after an interrupted run the description must never be the older one.
std::vector<DownloadObjectInfo> DownloadList(const CheckUpdateResult& result, const std::string& url) {
  std::vector<DownloadObjectInfo> list;
  if (!result.need_update_bundles) return list;
  for (const BundleInfo& bundle : *result.need_update_bundles) {
    DownloadObjectInfo file(OrvoABTools::ServerPath(url, result.projectName, result.version, bundle.bundleName),
                            OrvoABTools::LocalResPath(result.projectName, bundle.bundleName), bundle.bundleSize);
    if (bundle.bundleName == OrvoABConst::project_build_info) {
      list.insert(list.begin(), std::move(file));
    } else {
      list.push_back(std::move(file));
    }
  }
  return list;
}

// A signed build downloads each listed bundle with the digest of the verified description; the
// description itself is not downloaded again: the verifying check writes the verified bytes.
tilehaven::Result<std::vector<DownloadObjectInfo>> VerifiedDownloadList(const CheckUpdateResult& result, const std::string& url) {
  using Listing = tilehaven::Result<std::vector<DownloadObjectInfo>>;
  const VerifiedDescription& verified = *result.verifiedDescription;
  std::vector<DownloadObjectInfo> list;
  for (const BundleInfo& bundle : result.need_update_bundles.value_or(std::vector<BundleInfo>{})) {
    if (bundle.bundleName == OrvoABConst::project_build_info) continue;
    const BundleInfo* entry = verified.Entry(bundle.bundleName);
    if (entry == nullptr) {
      return Listing::Failure(
          Format("project {0}: {1} is not listed in the verified description {2}", result.projectName, bundle.bundleName, verified.url));
    }
    list.emplace_back(OrvoABTools::ServerPath(url, result.projectName, result.version, entry->bundleName),
                      OrvoABTools::LocalResPath(result.projectName, entry->bundleName), entry->bundleSize, entry->md5);
  }
  return list;
}

// The bundles a verification still lists, without the description that always comes last.
std::string StillDifferent(const CheckUpdateResult& result) {
  std::string names;
  for (const BundleInfo& bundle : result.need_update_bundles.value_or(std::vector<BundleInfo>{})) {
    if (bundle.bundleName == OrvoABConst::project_build_info) continue;
    names += (names.empty() ? "" : ", ") + bundle.bundleName;
  }
  return names;
}

// An archive install killed half way leaves its archive and staging folder; a bundle update that
// follows has no use for them.
void RemoveArchiveLeftovers(const std::string& project) {
  std::error_code ignored;
  std::filesystem::remove_all(ArchiveStagingPath(project), ignored);
  std::filesystem::remove(OrvoABTools::LocalResPath(project, project + ".zip"), ignored);
}

bool IsDownloadVerdict(UpdateType type) { return type == UpdateType::Update || type == UpdateType::Download; }

// The files of one round of a bundle update, once the names it lists are usable.
std::vector<DownloadObjectInfo> RoundFiles(const CheckUpdateResult& result, const std::string& url) {
  const std::string& project = result.projectName;
  if (auto unusable = FirstUnusableBundleName(project, result.need_update_bundles.value_or(std::vector<BundleInfo>{}))) {
    throw std::runtime_error(UnsafeNameError(Format("the update of project {0}", project), *unusable));
  }
  if (!ResourceSignature::IsEnforced()) return DownloadList(result, url);
  if (result.verifiedDescription == nullptr) {
    throw std::runtime_error(
        Format("cannot update project {0}: this build checks resource signatures, and the check result it was "
               "given does not come from a verified description; apply the result of CheckResUpdate",
               project));
  }
  tilehaven::Result<std::vector<DownloadObjectInfo>> verifiedList = VerifiedDownloadList(result, url);
  if (!verifiedList) throw std::runtime_error(verifiedList.error());
  return std::move(verifiedList).value();
}

// After a round, the check of what is on the device gives another download verdict; throws when
// it gives anything else, or when that was the last round.
void RequireAnotherRound(const std::string& project, const CheckUpdateResult& verified, int round) {
  if (!IsDownloadVerdict(verified.updateType)) {
    throw std::runtime_error(
        Format("project {0}: after the download its check gives {1} ({2})", project, ToString(verified.updateType), verified.message));
  }
  if (round == UpdateOrDownloadResRequest::max_download_rounds) {
    throw std::runtime_error(
        Format("project {0}: after {1} download rounds these files still differ from the server's "
               "description of version {2}: {3}",
               project, UpdateOrDownloadResRequest::max_download_rounds, verified.version, StillDifferent(verified)));
  }
}

}  // namespace

void UpdateOrDownloadResRequest::ShowSpeed(std::int64_t bytesPerSecond) {
  CurrentSpeed = bytesPerSecond;
  CurrentSpeedFormatStr = ByteSpeedText(bytesPerSecond);
}

FrameTask<> UpdateOrDownloadResRequest::CheckAndApply(std::string projectName) {
  return CheckThenApply(shared_from_this(), std::move(projectName), &UpdateOrDownloadResRequest::Apply, /*initializeFirst=*/true);
}

FrameTask<> UpdateOrDownloadResRequest::Apply(std::shared_ptr<CheckUpdateResult> result) {
  std::shared_ptr<UpdateOrDownloadResRequest> self = shared_from_this();
  try {
    if (result == nullptr) throw std::runtime_error("UpdateOrDownloadRes was given no check result");
    NeedDownloadedSize = result->updateSize;
    co_await AwaitInitialization();
    const std::string project = result->projectName;
    if (!OrvoABTools::IsSafePathComponent(project)) {
      throw std::runtime_error(Format("cannot update the project \"{0}\": its name is not a safe folder name", project));
    }
    switch (result->updateType) {
      case UpdateType::Update:
      case UpdateType::Download: co_await Part(UpdateBundles(result)); break;
      case UpdateType::DownloadZip: co_await Part(DownloadArchive(result)); break;
      case UpdateType::DontNeedUpdate:
        // The check recorded the version when it compared content; a result without a version
        // (a project used from the built-in data) leaves the version file as it is.
        if (!result->version.empty()) OrvoABTools::SaveVersion(project, result->version);
        Completed();
        break;
      case UpdateType::Error:
        throw std::runtime_error(Format("cannot update project {0}, its check failed: {1}", project, result->message));
      default:
        throw std::runtime_error(
            Format("cannot update project {0}: the verdict {1} is carried out by ExtractRes", project, ToString(result->updateType)));
    }
  } catch (...) {
    FailWith(std::current_exception());
  }
}

FrameTask<> UpdateOrDownloadResRequest::UpdateBundles(std::shared_ptr<CheckUpdateResult> result) {
  std::shared_ptr<UpdateOrDownloadResRequest> self = shared_from_this();
  const std::string project = result->projectName;
  const std::string url = AssetBundleManager::RequireProfile(project).url;
  RemoveArchiveLeftovers(project);
  for (int round = 1;; ++round) {
    std::vector<DownloadObjectInfo> list = RoundFiles(*result, url);
    InvalidateVersion(project);
    std::shared_ptr<DownloadFilesRequest> files = DownloadFilesRequest::DownloadFiles(std::move(list));
    while (!files->isDone()) {
      co_await tilehaven::NextFrame{};
      SetProgress(files->progress());
      ShowSpeed(files->Speed);
      DownloadedSize = files->DownloadedSize();
    }
    // An open manifest bundle of the project would go on reading the file just replaced.
    ReleaseManifestSlotOf(project);
    if (!files->error().empty()) throw std::runtime_error(files->error());
    // Verify: the files must be durable before a check may record the version.
    SyncProjectFiles(project);
    std::shared_ptr<CheckResUpdateRequest> check = AssetBundleManager::CheckResUpdate(project);
    co_await check;
    if (!check->error().empty()) throw std::runtime_error(check->error());
    std::shared_ptr<CheckUpdateResult> verified = check->result;
    if (verified->updateType == UpdateType::DontNeedUpdate) {
      CommitVersion(project, verified->version);
      Completed();
      co_return;
    }
    RequireAnotherRound(project, *verified, round);
    result = verified;
    NeedDownloadedSize = result->updateSize;
  }
}

FrameTask<> UpdateOrDownloadResRequest::DownloadArchive(std::shared_ptr<CheckUpdateResult> result) {
  std::shared_ptr<UpdateOrDownloadResRequest> self = shared_from_this();
  const std::string project = result->projectName;
  const std::string archiveName = project + ".zip";
  const std::string url = OrvoABTools::ServerPath(AssetBundleManager::RequireProfile(project).url, project, result->version, archiveName);
  const std::string archive = OrvoABTools::LocalResPath(project, archiveName);
  InvalidateVersion(project);
  std::shared_ptr<DownloadFileRequest> download = DownloadFileRequest::Download(url, archive, result->updateSize);
  while (!download->isDone()) {
    co_await tilehaven::NextFrame{};
    SetProgress(download->progress());
    ShowSpeed(download->Speed);
    DownloadedSize = download->DownloadedSize;
  }
  if (!download->error().empty()) throw std::runtime_error(download->error());
  DownloadedSize = download->DownloadedSize;
  tilehaven::Status installed = InstallProjectArchive(project, archive, result->version, url);
  ReleaseManifestSlotOf(project);
  std::error_code ignored;
  std::filesystem::remove(archive, ignored);
  if (!installed) {
    std::string text = Format("解压出错:{0} error:{1}", archive, installed.error());
    tilehaven::ConsoleLog::Error(text);
    throw std::runtime_error(text);
  }
  CommitVersion(project, result->version);
  Completed();
}

}  // namespace OrvoABManager
