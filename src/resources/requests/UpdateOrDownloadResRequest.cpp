// Applying download verdicts: bundle by bundle with verification rounds, or the whole archive.
#include "resources/requests/UpdateOrDownloadResRequest.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/next_frame_or_done.h"
#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "platform/zip/zip_reader.h"
#include "resources/AssetBundleManager.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/archive_install.h"
#include "resources/archive_switch.h"
#include "resources/byte_texts.h"
#include "resources/disk_space.h"
#include "resources/manifest_slot.h"
#include "resources/name_checks.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/DownloadFileRequest.h"
#include "resources/requests/DownloadFilesRequest.h"
#include "resources/requests/check_then_apply.h"
#include "resources/requests/request_prologue.h"
#include "resources/signed_description.h"
#include "resources/unlisted_files.h"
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
// description itself is not downloaded again: its verified bytes are written after the bundles.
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

// The archive download's share of the progress; unpacking and verifying fill the rest.
constexpr float kArchiveDownloadShare = 0.9f;

// What the archive's entries unpack to, as its directory declares.
std::uint64_t UnpackedBytes(const std::string& archive) {
  tilehaven::Result<tilehaven::ZipReader> reader = tilehaven::ZipReader::Open(archive);
  if (!reader) return 0;  // the installation reports the unreadable archive
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < reader.value().entryCount(); ++i) bytes += reader.value().entrySize(i);
  return bytes;
}

// Whether the project's version file names `version` (an unreadable one names nothing).
bool RecordsVersion(const std::string& project, const std::string& version) {
  try {
    return OrvoABTools::LocalResVersion(project) == version;
  } catch (const std::exception&) {
    return false;
  }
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
    RequireSafeProjectName(project);
    switch (result->updateType) {
      case UpdateType::Update:
      case UpdateType::Download: co_await Part(UpdateBundles(result)); break;
      case UpdateType::DownloadZip: co_await Part(DownloadArchive(result)); break;
      case UpdateType::DontNeedUpdate:
        // The check recorded the version when it compared content; a result without a version
        // (a project used from the built-in data) leaves the version file as it is.
        if (!result->version.empty()) RecordVersion(project, result->version);
        RemoveArchiveLeftovers(project, /*keepDownload=*/false, /*fromUpdate=*/true);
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
  // An archive install stopped half way leaves its archive and staging folder; a bundle update
  // has no use for them.
  RemoveArchiveLeftovers(project, /*keepDownload=*/false, /*fromUpdate=*/true);
  for (int round = 1;; ++round) {
    std::vector<DownloadObjectInfo> list = RoundFiles(*result, url);
    RequireRoom(project, BytesToCome(list), Format("the download of project {0}", project));
    InvalidateVersion(project);
    std::shared_ptr<DownloadFilesRequest> files = DownloadFilesRequest::DownloadFiles(std::move(list));
    while (!files->isDone()) {
      co_await tilehaven::NextFrameOrDone(*files);
      SetProgress(files->progress());
      ShowSpeed(files->Speed);
      DownloadedSize = files->DownloadedSize();
    }
    // An open manifest bundle of the project would go on reading the file just replaced.
    ReleaseManifestSlotOf(project);
    if (!files->error().empty()) throw std::runtime_error(files->error());
    // Every bundle arrived with its verified digest: the verified description joins them, so that
    // the verifying check finds the project installed (a first download would else be checked as
    // one again, archive probe included).
    if (ResourceSignature::IsEnforced()) KeepLocalDescription(project, *result->verifiedDescription);
    // Verify (a check that finds every file current makes them durable before it records the version).
    // The built-in probe and the server version of the check this round came from are known; the
    // verification reads the description again and compares the local files with it.
    std::shared_ptr<CheckResUpdateRequest> check = CheckResUpdateRequest::StartKnowing(
        project, {result->hasBuiltIn, result->verifiedDescription != nullptr ? result->version : std::string(), nullptr});
    co_await check;
    if (!check->error().empty()) throw std::runtime_error(check->error());
    std::shared_ptr<CheckUpdateResult> verified = check->result;
    if (verified->updateType == UpdateType::DontNeedUpdate) {
      // The version was taken away before the round: a version file naming it again was written
      // by a check that made the files durable first, so recording it once more needs no sync.
      if (RecordsVersion(project, verified->version)) {
        RecordVersion(project, verified->version);
      } else {
        CommitVersion(project, verified->version);
      }
      // Bundles the new version dropped would stay for good: nothing else ever removes them.
      if (verified->verifiedDescription != nullptr) RemoveUnlistedFiles(project, verified->verifiedDescription->info);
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
  // The archive and, for a while, what it unpacks to (about as much again) are on the disk together.
  std::vector<DownloadObjectInfo> archiveFile{DownloadObjectInfo(url, archive, result->updateSize)};
  RequireRoom(project, BytesToCome(archiveFile) + static_cast<std::uint64_t>(std::max<std::int64_t>(result->updateSize, 0)),
              Format("the archive download of project {0}", project));
  // The project's files, its version file with them, stay as they are until the verified
  // archive's folder is switched in whole; the new folder has no version file until the commit.
  std::shared_ptr<DownloadFileRequest> download = DownloadFileRequest::Download(url, archive, result->updateSize);
  while (!download->isDone()) {
    co_await tilehaven::NextFrameOrDone(*download);
    SetProgress(download->progress() * kArchiveDownloadShare);
    ShowSpeed(download->Speed);
    DownloadedSize = download->DownloadedSize;
  }
  if (!download->error().empty()) throw std::runtime_error(download->error());
  DownloadedSize = download->DownloadedSize;
  RequireRoom(project, UnpackedBytes(archive), Format("the installation of the archive of project {0}", project));
  ArchiveInstall install{project, archive, result->version, url,
                         [this](float fraction) { SetProgress(kArchiveDownloadShare + (1 - kArchiveDownloadShare) * fraction * 0.999f); }};
  tilehaven::Status installed = co_await InstallProjectArchive(std::move(install));
  ReleaseManifestSlotOf(project);
  // Failed, the archive is still in the project's folder; installed, it went with the old files.
  RemoveArchiveLeftovers(project, /*keepDownload=*/false, /*fromUpdate=*/true);
  if (!installed) {
    std::string text = Format("解压出错:{0} error:{1}", archive, installed.error());
    tilehaven::ConsoleLog::Error(text);
    throw std::runtime_error(text);
  }
  // The installed files are on the device already; no sync of the whole file system, which
  // would wait for whatever else the device has to write.
  co_await RecordVersionAfterSwitch(project, result->version);
  Completed();
}

}  // namespace OrvoABManager
