// The update check of one project: local classification, server version, archive probe,
// description and digests.
#include "resources/requests/CheckResUpdateRequest.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "platform/web/web_request.h"
#include "platform/web/web_requests.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/archive_switch.h"
#include "resources/description_order.h"
#include "resources/description_version.h"
#include "resources/durable_files.h"
#include "resources/name_checks.h"
#include "resources/requests/FileMD5Request.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/GetProjectVersionRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "resources/requests/request_prologue.h"
#include "resources/requests/request_start.h"
#include "resources/signed_description.h"
#include "resources/version_commit.h"

namespace OrvoABManager {

using tilehaven::Format;
using tilehaven::FrameTask;

namespace {

constexpr std::chrono::milliseconds kArchiveProbeTimeout{1000};

tilehaven::Result<std::string> ReadLocalVersion(const std::string& projectName) {
  try {
    return OrvoABTools::LocalResVersion(projectName);
  } catch (const std::exception& error) {
    return tilehaven::Result<std::string>::Failure(
        Format("cannot read the local version file of project \"{0}\": {1}", projectName, error.what()));
  }
}

// The small local files digested together: each digest completes a frame after it started, so
// one at a time they would cost a frame per bundle; a frame's worth of bytes at once keeps the
// frame short.
constexpr std::uintmax_t kDigestBytesPerFrame = 8 * 1024 * 1024;

// Starts the digests of the local files of bundles[from...] that fit in one frame's bytes (the
// first always); returns the index of the first bundle not started. Missing files get none.
std::size_t StartDigests(const std::string& projectName, const std::vector<BundleInfo>& bundles, std::size_t from,
                         std::vector<std::shared_ptr<FileMD5Request>>& digests, DurableFiles& durable) {
  std::uintmax_t bytes = 0;
  std::size_t at = from;
  for (; at < bundles.size(); ++at) {
    std::string local = OrvoABTools::LocalResPath(projectName, bundles[at].bundleName);
    std::error_code status;
    std::uintmax_t size = std::filesystem::file_size(local, status);
    if (status) continue;
    bool large = size >= static_cast<std::uintmax_t>(FileMD5Request::md5_max_file_size);
    if (at > from && (large || bytes + size > kDigestBytesPerFrame)) break;
    digests[at] = OrvoABTools::CaculateFileMD5(local);
    // Should every digest match, the version will vouch for this file: its flush runs meanwhile.
    durable.Add(local);
    bytes += size;
  }
  return at;
}

std::string ListingError(const std::string& projectName, const std::string& error) {
  return Format("获取项目{0}文件列表出错:{1}", projectName, error);
}

}  // namespace

std::shared_ptr<CheckResUpdateRequest> CheckResUpdateRequest::StartKnowing(const std::string& projectName, KnownAnswers known) {
  auto request = std::make_shared<CheckResUpdateRequest>();
  request->known_ = std::move(known);
  CoroutineStarter::StartRequest(request, request->CheckResUpdate(projectName));
  return request;
}

void CheckResUpdateRequest::Fail(std::string error) {
  result->updateType = UpdateType::Error;
  result->message = error;
  FailKeepingProgress(std::move(error));
}

FrameTask<> CheckResUpdateRequest::CheckResUpdate(std::string projectName) {
  std::shared_ptr<CheckResUpdateRequest> self = shared_from_this();  // the task keeps its request alive
  try {
    co_await OpenForProject(self, projectName);
    result = std::make_shared<CheckUpdateResult>(projectName);
    co_await Part(ClassifyLocal(projectName));
    if (result->updateType != UpdateType::Update && result->updateType != UpdateType::Download) {
      SetIsCompleted(true);
      co_return;
    }
    co_await Part(CheckWithServer(projectName));
  } catch (...) {
    FailWith(std::current_exception());
  }
}

FrameTask<> CheckResUpdateRequest::ClassifyLocal(std::string projectName) {
  std::shared_ptr<CheckResUpdateRequest> self = shared_from_this();
  bool updating = AssetBundleManager::RequireProfile(projectName).updateModel == UpdateMode::UPDATE;
  if (!known_.builtIn) {
    std::shared_ptr<IsHaveBuiltInResRequest> builtIn = AssetBundleManager::IsHaveBuiltInRes(projectName);
    co_await builtIn;
    known_.builtIn = builtIn->isHave;
  }
  const bool hasBuiltIn = *known_.builtIn;
  result->hasBuiltIn = hasBuiltIn;
  if (!AssetBundleManager::IsHaveResOnLocal(projectName)) {
    if (hasBuiltIn) {
      result->updateType = UpdateType::ExtractLocal;
    } else if (updating) {
      result->updateType = UpdateType::Download;
    } else {
      result->updateType = UpdateType::Error;
      result->message = Format("缺少{0}资源！", projectName);
    }
    co_return;
  }
  if (updating) {
    result->updateType = UpdateType::Update;
    co_return;
  }
  if (!hasBuiltIn) {
    result->updateType = UpdateType::DontNeedUpdate;
    co_return;
  }
  // LOCAL mode with both copies: the built-in one decides whether the local copy is current.
  std::string path = OrvoABTools::BuildInDataPath(projectName, OrvoABConst::project_build_info);
  std::shared_ptr<tilehaven::WebRequest> read = tilehaven::WebRequest::Get(path);
  read->Send();
  co_await read;
  if (!read->error().empty()) Fail(Format("cannot read the built-in description \"{0}\": {1}", path, read->error()));
  tilehaven::Result<ProjectBuildInfo> description = ProjectBuildInfo::FromJson(read->text(), path);
  tilehaven::Result<std::string> localVersion = ReadLocalVersion(projectName);
  if (!description || !localVersion) Fail(!description ? description.error() : localVersion.error());
  bool same = description.value().version == localVersion.value();
  result->updateType = same ? UpdateType::DontNeedUpdate : UpdateType::ExtractLocal;
}

FrameTask<> CheckResUpdateRequest::CheckWithServer(std::string projectName) {
  std::shared_ptr<CheckResUpdateRequest> self = shared_from_this();
  std::string why;
  std::shared_ptr<const VerifiedDescription> known = known_.version.empty() ? nullptr : std::exchange(known_.description, nullptr);
  if (!known_.version.empty()) {
    result->version = known_.version;
  } else {
    auto version = StartOrExplain([&] { return AssetBundleManager::GetProjectVersion(projectName); }, why);
    if (version != nullptr) co_await version;
    if (version == nullptr || !version->error().empty()) {
      result->updateType = UpdateType::Error;
      throw std::runtime_error(Format("获取版本出错:{0}", version != nullptr ? version->error() : why));
    }
    result->version = version->version;
  }
  if (result->updateType == UpdateType::Download && ProbeArchive(AssetBundleManager::RequireProfile(projectName).url, projectName)) {
    Completed();
    co_return;
  }

  std::string bytes, url, signature;
  if (known != nullptr) {
    bytes = known->bytes;
    url = known->url;
    signature = known->signature;
  } else {
    auto file = StartOrExplain(
        [&] { return AssetBundleManager::GetFileFromServer(projectName, result->version, OrvoABConst::project_build_info); }, why);
    if (file != nullptr) co_await file;
    if (file == nullptr || !file->error().empty()) Fail(ListingError(projectName, file != nullptr ? file->error() : why));
    // A signed build looks at nothing in the description before its signature verified.
    if (ResourceSignature::IsEnforced()) {
      tilehaven::Result<std::string> checked = co_await CheckServerSignature(projectName, result->version, file->text, file->request_url);
      if (!checked) Fail(ListingError(projectName, checked.error()));
      signature = checked.value();
    }
    bytes = file->text;
    url = file->request_url;
  }
  ProjectBuildInfo description = TakeDescription(projectName, bytes, url, std::move(signature));
  tilehaven::Result<std::string> localVersion = ReadLocalVersion(projectName);
  if (!localVersion) Fail(localVersion.error());
  if (localVersion.value() == result->version) {
    result->updateType = UpdateType::DontNeedUpdate;
    RemoveArchiveLeftovers(projectName, /*keepDownload=*/false, /*fromUpdate=*/false);
    SetIsCompleted(true);
    co_return;
  }
  co_await Part(CompareContent(projectName, std::move(description)));
  SetIsCompleted(true);
}

ProjectBuildInfo CheckResUpdateRequest::TakeDescription(const std::string& projectName, const std::string& bytes, const std::string& url,
                                                        std::string signature) {
  tilehaven::Result<ProjectBuildInfo> description = ProjectBuildInfo::FromJson(bytes, url);
  if (!description) Fail(ListingError(projectName, description.error()));
  // An older description served under this version's path (a replay, a stale cache) would record
  // this version over older files for good.
  if (std::optional<std::string> error = WrongDescriptionVersion(description.value(), result->version, url)) {
    tilehaven::ConsoleLog::Error(*error);
    Fail(ListingError(projectName, *error));
  }
  // A signed older build would take the project back for good; only a signed number means anything.
  if (ResourceSignature::IsEnforced()) {
    tilehaven::Status order = CheckNotOlderThanInstalled(projectName, description.value(), url);
    if (!order) {
      tilehaven::ConsoleLog::Error(order.error());
      Fail(ListingError(projectName, order.error()));
    }
  }
  // Bundle names become file names in the data directory: refuse the description before any is
  // used, and so before an update deletes anything.
  if (std::optional<std::string> unusable = FirstUnusableBundleName(projectName, description.value().bundleInfos)) {
    std::string error = UnsafeNameError(url, *unusable);
    tilehaven::ConsoleLog::Error(error);
    Fail(ListingError(projectName, error));
  }
  // Kept in every build: when all digests already match, these bytes become the local description
  // before the version is recorded (an update killed after its last bundle left the old one behind).
  result->verifiedDescription =
      std::make_shared<VerifiedDescription>(VerifiedDescription{bytes, std::move(signature), description.value(), url});
  return std::move(description).value();
}

bool CheckResUpdateRequest::ProbeArchive(const std::string& url, const std::string& projectName) {
  // Without a base URL the address would name a file on this machine; the description fetch reports it.
  if (url.empty()) return false;
  std::string address = OrvoABTools::ServerPath(url, projectName, result->version, projectName + ".zip");
  tilehaven::HeadResponse answer = tilehaven::WebRequests::Head(address, kArchiveProbeTimeout);
  if (answer.responseCode != 200) return false;
  result->updateType = UpdateType::DownloadZip;
  // An answer without a length still offers the archive; its size is then unknown, shown as 0.
  result->updateSize = std::max<std::int64_t>(answer.contentLength, 0);
  return true;
}

FrameTask<> CheckResUpdateRequest::CompareContent(std::string projectName, ProjectBuildInfo description) {
  std::shared_ptr<CheckResUpdateRequest> self = shared_from_this();
  std::vector<BundleInfo> needed;
  const std::vector<BundleInfo>& bundles = description.bundleInfos;
  std::vector<std::shared_ptr<FileMD5Request>> digests(bundles.size());
  DurableFiles durable;
  std::size_t started = 0;
  for (std::size_t at = 0; at < bundles.size(); ++at) {
    const BundleInfo& bundle = bundles[at];
    std::string local = OrvoABTools::LocalResPath(projectName, bundle.bundleName);
    std::error_code status;
    if (std::filesystem::exists(local, status)) {
      if (at >= started) started = StartDigests(projectName, bundles, at, digests, durable);
      std::shared_ptr<FileMD5Request> digest = std::exchange(digests[at], nullptr);
      if (digest == nullptr) {
        digest = OrvoABTools::CaculateFileMD5(local);  // appeared since the others started
        durable.Add(local);
      }
      co_await digest;
      if (!digest->error().empty()) {
        // A failed digest leaves the verdict as it was, with the description's texts.
        TakeTexts(description);
        throw std::runtime_error(Format("计算md5失败:{0} error:{1}", local, digest->error()));
      }
      if (digest->md5 == bundle.md5) continue;
    }
    result->updateSize += bundle.bundleSize;
    needed.push_back(bundle);
  }
  // Any listed bundle needs fetching, whatever its announced size: a size of 0 must not make a
  // missing or different bundle count as current.
  if (!needed.empty()) {
    needed.emplace_back(OrvoABConst::project_build_info, 0, "");
  } else {
    co_await RecordCurrent(projectName, durable);
  }
  result->need_update_bundles = std::move(needed);
  TakeTexts(description);
}

FrameTask<> CheckResUpdateRequest::RecordCurrent(std::string projectName, DurableFiles& durable) {
  std::shared_ptr<CheckResUpdateRequest> self = shared_from_this();
  result->updateType = UpdateType::DontNeedUpdate;
  std::string failure;
  try {
    // The version vouches for the description too: make it the server's (verified in a signed build)
    // first; and for the files it compared, which must be durable before it (an update's last ones
    // were written just now).
    KeepLocalDescription(projectName, *result->verifiedDescription);
    durable.Add(OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info), /*optional=*/true);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (failure.empty()) {
    tilehaven::Status flushed = co_await durable.Wait();
    try {
      if (!flushed) ThrowVersionWriteError(projectName, result->version, flushed.error());
      RecordVersion(projectName, result->version);
      // An archive install stopped after its switch left the old files and its archive.
      RemoveArchiveLeftovers(projectName, /*keepDownload=*/false, /*fromUpdate=*/false);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  }
  // A device that cannot keep the verdict has the verdict Error.
  if (!failure.empty()) Fail(failure);
}

void CheckResUpdateRequest::TakeTexts(const ProjectBuildInfo& description) {
  result->message = description.update_message;
  result->updateDate = description.update_date;
}

}  // namespace OrvoABManager
