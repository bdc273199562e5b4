// The update check of one project: local classification, server version, archive probe,
// description and digests.
#include "resources/requests/CheckResUpdateRequest.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "platform/web/web_request.h"
#include "platform/web/web_requests.h"
#include "resources/AssetBundleManager.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/requests/FileMD5Request.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/GetProjectVersionRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "resources/requests/request_prologue.h"
#include "resources/requests/request_start.h"
#include "resources/signed_description.h"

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

// The first bundle name of the description that could not be used as a file name, or none.
const BundleInfo* FirstUnsafeBundle(const ProjectBuildInfo& description) {
  auto unsafe = std::find_if(description.bundleInfos.begin(), description.bundleInfos.end(),
                             [](const BundleInfo& bundle) { return !OrvoABTools::IsSafePathComponent(bundle.bundleName); });
  return unsafe == description.bundleInfos.end() ? nullptr : &*unsafe;
}

std::string ListingError(const std::string& projectName, const std::string& error) {
  return Format("获取项目{0}文件列表出错:{1}", projectName, error);
}

}  // namespace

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
  std::shared_ptr<IsHaveBuiltInResRequest> builtIn = AssetBundleManager::IsHaveBuiltInRes(projectName);
  co_await builtIn;
  bool hasBuiltIn = builtIn->isHave;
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
  auto version = StartOrExplain([&] { return AssetBundleManager::GetProjectVersion(projectName); }, why);
  if (version != nullptr) co_await version;
  if (version == nullptr || !version->error().empty()) {
    result->updateType = UpdateType::Error;
    throw std::runtime_error(Format("获取版本出错:{0}", version != nullptr ? version->error() : why));
  }
  result->version = version->version;
  if (result->updateType == UpdateType::Download && ProbeArchive(AssetBundleManager::RequireProfile(projectName).url, projectName)) {
    Completed();
    co_return;
  }

  auto file = StartOrExplain(
      [&] { return AssetBundleManager::GetFileFromServer(projectName, result->version, OrvoABConst::project_build_info); }, why);
  if (file != nullptr) co_await file;
  if (file == nullptr || !file->error().empty()) Fail(ListingError(projectName, file != nullptr ? file->error() : why));
  // A signed build looks at nothing in the description before its signature verified.
  std::string signature;
  if (ResourceSignature::IsEnforced()) {
    tilehaven::Result<std::string> checked = co_await CheckServerSignature(projectName, result->version, file->text, file->request_url);
    if (!checked) Fail(ListingError(projectName, checked.error()));
    signature = checked.value();
  }
  ProjectBuildInfo description = TakeDescription(projectName, *file, std::move(signature));
  tilehaven::Result<std::string> localVersion = ReadLocalVersion(projectName);
  if (!localVersion) Fail(localVersion.error());
  if (localVersion.value() == result->version) {
    result->updateType = UpdateType::DontNeedUpdate;
    SetIsCompleted(true);
    co_return;
  }
  co_await Part(CompareContent(projectName, std::move(description)));
  SetIsCompleted(true);
}

ProjectBuildInfo CheckResUpdateRequest::TakeDescription(const std::string& projectName, const GetFileFromServerRequest& file,
                                                        std::string signature) {
  tilehaven::Result<ProjectBuildInfo> description = ProjectBuildInfo::FromJson(file.text, file.request_url);
  if (!description) Fail(ListingError(projectName, description.error()));
  // Bundle names become file names in the data directory: refuse the description before any is used.
  if (const BundleInfo* unsafe = FirstUnsafeBundle(description.value())) {
    std::string error =
        Format("{0} names the bundle \"{1}\", which is not a safe file name (one path component)", file.request_url, unsafe->bundleName);
    tilehaven::ConsoleLog::Error(error);
    Fail(ListingError(projectName, error));
  }
  // Kept in every build: when all digests already match, these bytes become the local description
  // before the version is recorded (an update killed after its last bundle left the old one behind).
  result->verifiedDescription =
      std::make_shared<VerifiedDescription>(VerifiedDescription{file.text, std::move(signature), description.value(), file.request_url});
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
  for (const BundleInfo& bundle : description.bundleInfos) {
    std::string local = OrvoABTools::LocalResPath(projectName, bundle.bundleName);
    std::error_code status;
    if (std::filesystem::exists(local, status)) {
      std::shared_ptr<FileMD5Request> digest = OrvoABTools::CaculateFileMD5(local);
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
    RecordCurrent(projectName);
  }
  result->need_update_bundles = std::move(needed);
  TakeTexts(description);
}

void CheckResUpdateRequest::RecordCurrent(const std::string& projectName) {
  result->updateType = UpdateType::DontNeedUpdate;
  try {
    // The version vouches for the description too: make it the server's (verified in a signed build) first.
    KeepLocalDescription(projectName, *result->verifiedDescription);
    OrvoABTools::SaveVersion(projectName, result->version);
  } catch (const std::exception& error) {
    // A device that cannot keep the verdict has the verdict Error.
    Fail(error.what());
  }
}

void CheckResUpdateRequest::TakeTexts(const ProjectBuildInfo& description) {
  result->message = description.update_message;
  result->updateDate = description.update_date;
}

}  // namespace OrvoABManager
