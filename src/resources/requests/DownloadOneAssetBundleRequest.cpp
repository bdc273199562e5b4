// On-demand download of one bundle with its dependencies, from the server or the built-in data.
#include "resources/requests/DownloadOneAssetBundleRequest.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/bundle_format.h"
#include "platform/bundle/manifest_asset.h"
#include "platform/util/composite_format.h"
#include "platform/process_reset.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/CopyFileRequest.h"
#include "resources/requests/DownloadFileRequest.h"
#include "resources/requests/DownloadFilesRequest.h"
#include "resources/requests/FileMD5Request.h"
#include "resources/FileTools.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/GetProjectVersionRequest.h"
#include "resources/requests/InitializeRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/bundle_dependencies.h"
#include "resources/bundle_naming.h"
#include "resources/manifest_slot.h"
#include "resources/name_checks.h"
#include "resources/requests/request_start.h"
#include "resources/signed_description.h"
#include "resources/version_commit.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::Format;
using tilehaven::FrameTask;

std::map<std::string, ProjectBuildInfo> DownloadOneAssetBundleRequest::build_infos;

namespace {

const bool registered = (tilehaven::RegisterProcessReset([] { DownloadOneAssetBundleRequest::build_infos.clear(); }), true);

bool Exists(const std::string& path) {
  std::error_code status;
  return fs::exists(path, status);
}

const BundleInfo* Entry(const ProjectBuildInfo& description, const std::string& file) {
  auto found = std::find_if(description.bundleInfos.begin(), description.bundleInfos.end(),
                            [&](const BundleInfo& bundle) { return bundle.bundleName == file; });
  return found == description.bundleInfos.end() ? nullptr : &*found;
}

}  // namespace

FrameTask<> DownloadOneAssetBundleRequest::Run(std::string projectName, std::string bundleName) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();  // the task keeps its request alive
  (void)registered;
  try {
    if (auto failure = std::make_shared<std::string>(); !AssetBundleManager::isInited()) {
      co_await AwaitInitialization(failure);
      if (!failure->empty()) {
        Completed(*failure);
        co_return;
      }
    }
    if (!OrvoABTools::IsSafePathComponent(projectName)) {
      Completed(Format("cannot download a bundle of the project \"{0}\": its name is not a safe folder name", projectName));
      co_return;
    }
    if (AssetBundleManager::RequireProfile(projectName).updateModel == UpdateMode::LOCAL) {
      co_await FromBuiltIn(projectName, bundleName);
    } else {
      co_await FromServer(projectName, bundleName);
    }
    if (!isDone()) Completed(Format("the download of bundle {0} of {1} ended without completing", bundleName, projectName));
  } catch (const std::exception& error) {
    Completed(error.what());
  }
}

// ---- from the server ------------------------------------------------------------------------

FrameTask<> DownloadOneAssetBundleRequest::FromServer(std::string projectName, std::string bundleName) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();
  try {
    std::string why;
    auto versionRequest = StartOrExplain([&] { return AssetBundleManager::GetProjectVersion(projectName); }, why);
    if (versionRequest != nullptr) co_await versionRequest;
    if (versionRequest == nullptr || !versionRequest->error().empty()) {
      Completed(Format("获取{0}版本出错:{1}", projectName, versionRequest != nullptr ? versionRequest->error() : why));
      co_return;
    }
    const std::string version = versionRequest->version;
    const std::string url = AssetBundleManager::RequireProfile(projectName).url;
    const std::string platform = OrvoABTools::GetCurrentPlatformName();
    // Files of the server's version are about to join the recorded version's: it no longer vouches.
    if (OrvoABTools::LocalResVersion(projectName) != version) InvalidateVersion(projectName);

    std::string descriptionUrl = OrvoABTools::ServerPath(url, projectName, version, OrvoABConst::project_build_info);
    if (!build_infos.contains(descriptionUrl) && ResourceSignature::IsEnforced()) {
      co_await TakeSignedDescription(projectName, version, descriptionUrl);
      if (isDone()) co_return;
    }
    if (!build_infos.contains(descriptionUrl)) {
      std::string local = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
      std::shared_ptr<DownloadFileRequest> download = DownloadFileRequest::Download(descriptionUrl, local, 0);
      co_await download;
      if (!download->error().empty()) {
        Completed(Format("获取{0}: project_build_info.json 出错:{1}", projectName, download->error()));
        co_return;
      }
      tilehaven::Result<ProjectBuildInfo> parsed = ProjectBuildInfo::FromFile(local);
      if (!parsed) {
        Completed(Format("获取{0}: project_build_info.json 出错:{1}", projectName, parsed.error()));
        co_return;
      }
      build_infos[descriptionUrl] = std::move(parsed).value();
    }
    const ProjectBuildInfo description = build_infos[descriptionUrl];

    std::string manifestUrl = OrvoABTools::ServerPath(url, projectName, version, platform);
    std::string manifestFile = OrvoABTools::LocalResPath(projectName, platform);
    const BundleInfo* manifestEntry = Entry(description, platform);
    // A signed build takes no file that its verified description does not list with a digest.
    const bool checkDigests = ResourceSignature::hasPublicKey();
    if (checkDigests && manifestEntry == nullptr) {
      Completed(Format("未在服务端配置中发现文件:{0}", platform));
      co_return;
    }
    std::optional<bool> manifestStale = NeedsUpdate(manifestFile, manifestEntry != nullptr ? &manifestEntry->md5 : nullptr);
    if (!manifestStale) co_return;
    if (*manifestStale) {
      std::shared_ptr<DownloadFileRequest> download =
          DownloadFileRequest::Download(manifestUrl, manifestFile, 0, checkDigests ? manifestEntry->md5 : std::string());
      co_await download;
      if (!download->error().empty()) {
        Completed(Format("下载{0}:出错:{1}", manifestUrl, download->error()));
        co_return;
      }
      // The open manifest bundle still reads the replaced file: the listing must see the new one.
      ReleaseManifestSlotOf(projectName);
    }

    const std::string bundleId = BundleId(projectName, bundleName);
    for (int round = 1;; ++round) {
      std::optional<std::vector<DownloadObjectInfo>> list = Listing(projectName, bundleId, url, version, description);
      if (!list) co_return;
      if (list->empty()) {
        if (round == 1) updateType = UpdateType::DontNeedUpdate;
        Completed();
        co_return;
      }
      if (round > max_download_rounds) {
        std::string names;
        for (const DownloadObjectInfo& file : *list) {
          names += (names.empty() ? "" : ", ") + fs::path(file.localfile).filename().string();
        }
        Completed(
            Format("bundle {0} of {1}: after {2} download rounds these files still differ from the server's description "
                   "of version {3}: {4}",
                   bundleName, projectName, max_download_rounds, version, names));
        co_return;
      }
      updateType = UpdateType::Update;
      std::shared_ptr<DownloadFilesRequest> files = DownloadFilesRequest::DownloadFiles(std::move(*list));
      while (!files->isDone()) {
        co_await tilehaven::NextFrame{};
        SetProgress(files->progress());
        CurrentSpeed = files->Speed;
      }
      if (!files->error().empty()) {
        Completed(files->error());
        co_return;
      }
    }
  } catch (const std::exception& error) {
    Completed(error.what());
  }
}

FrameTask<> DownloadOneAssetBundleRequest::TakeSignedDescription(std::string projectName, std::string version,
                                                                std::string descriptionUrl) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();
  try {
    auto fail = [&](const std::string& error) { Completed(Format("获取{0}: project_build_info.json 出错:{1}", projectName, error)); };
    std::string why;
    auto file = StartOrExplain(
        [&] { return AssetBundleManager::GetFileFromServer(projectName, version, OrvoABConst::project_build_info); }, why);
    if (file != nullptr) co_await file;
    if (file == nullptr || !file->error().empty()) {
      fail(file != nullptr ? Format("{0} url:{1}", file->error(), file->request_url) : why);
      co_return;
    }
    tilehaven::Result<std::string> checked = co_await CheckServerSignature(projectName, version, file->text, file->request_url);
    if (!checked) {
      fail(checked.error());
      co_return;
    }
    tilehaven::Result<ProjectBuildInfo> parsed = ProjectBuildInfo::FromJson(file->text, file->request_url);
    if (!parsed) {
      fail(parsed.error());
      co_return;
    }
    // The data directory gets exactly the verified bytes, never a second download of them.
    WriteLocalDescription(projectName, file->text, checked.value());
    build_infos[descriptionUrl] = std::move(parsed).value();
  } catch (const std::exception& error) {
    Completed(error.what());
  }
}

std::optional<std::vector<DownloadObjectInfo>> DownloadOneAssetBundleRequest::Listing(const std::string& projectName,
                                                                                      const std::string& bundleId,
                                                                                      const std::string& url,
                                                                                      const std::string& version,
                                                                                      const ProjectBuildInfo& description) {
  BundleDependences dependences = ResolveBundleDependences(projectName, bundleId);
  // Without the manifest the dependencies are unknown; fetching the bundle alone would not do.
  std::shared_ptr<tilehaven::AssetBundle> slot = AssetBundleManager::DependenceBundle();
  if (!slot || !slot->LoadAsset<tilehaven::AssetBundleManifest>(tilehaven::bundle_format::kManifestAssetName)) {
    Completed(Format("cannot read the bundle manifest of {0} from {1}", projectName,
                     OrvoABTools::LocalResPath(projectName, OrvoABTools::GetCurrentPlatformName())));
    return std::nullopt;
  }
  if (!dependences.refused.empty()) {
    Completed(dependences.refused.front());
    return std::nullopt;
  }
  std::vector<std::string> names{bundleId};
  names.insert(names.end(), dependences.ids.begin(), dependences.ids.end());
  std::vector<DownloadObjectInfo> list;
  for (const std::string& name : names) {
    std::string file = ToLowerAscii(name) + description.suffix;
    if (!IsUsableFileName(projectName, file)) {
      Completed(UnsafeNameError(Format("the bundle {0} of project {1}", bundleId, projectName), file));
      return std::nullopt;
    }
    const BundleInfo* entry = Entry(description, file);
    if (entry == nullptr) {
      Completed(Format("未在服务端配置中发现文件:{0}", file));
      return std::nullopt;
    }
    std::string local = OrvoABTools::LocalResPath(projectName, file);
    std::optional<bool> stale = NeedsUpdate(local, &entry->md5);
    if (!stale) return std::nullopt;
    if (*stale) {
      std::string md5 = ResourceSignature::hasPublicKey() ? entry->md5 : std::string();
      list.emplace_back(OrvoABTools::ServerPath(url, projectName, version, file), local, entry->bundleSize, std::move(md5));
    }
  }
  return list;
}

std::optional<bool> DownloadOneAssetBundleRequest::NeedsUpdate(const std::string& localFile, const std::string* expectedMd5) {
  if (!Exists(localFile)) return true;
  try {
    // A differing file is replaced by its download in one step, so it is not deleted first.
    return expectedMd5 == nullptr || OrvoABTools::md5file(localFile) != *expectedMd5;
  } catch (const std::exception& error) {
    Completed(error.what());
    return std::nullopt;
  }
}

// ---- from the built-in data -----------------------------------------------------------------

FrameTask<> DownloadOneAssetBundleRequest::FromBuiltIn(std::string projectName, std::string bundleName) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();
  try {
    updateType = UpdateType::ExtractLocal;
    std::shared_ptr<IsHaveBuiltInResRequest> builtIn = AssetBundleManager::IsHaveBuiltInRes(projectName);
    co_await builtIn;
    if (!builtIn->isHave) {
      Completed("缺少资源:" + projectName);
      co_return;
    }
    std::string localDescription = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
    std::shared_ptr<CopyFileRequest> copy =
        FileTools::Copy(OrvoABTools::BuildInDataPath(projectName, OrvoABConst::project_build_info), localDescription);
    co_await copy;
    if (!copy->error().empty()) {
      Completed(copy->error());
      co_return;
    }
    CopyBuiltInSignature(projectName);
    tilehaven::Result<ProjectBuildInfo> parsed = ProjectBuildInfo::FromFile(localDescription);
    if (!parsed) {
      Completed(parsed.error());
      co_return;
    }
    const ProjectBuildInfo description = std::move(parsed).value();
    // The manifest lists bundle files by id, which is lower case.
    const std::string file = BundleFileName(BundleId(projectName, bundleName), description.suffix);
    const std::string platform = OrvoABTools::GetCurrentPlatformName();
    std::string manifestFile = OrvoABTools::LocalResPath(projectName, platform);
    copy = FileTools::Copy(OrvoABTools::BuildInDataPath(projectName, platform), manifestFile);
    co_await copy;
    if (!copy->error().empty()) {
      Completed(copy->error());
      co_return;
    }

    ReleaseManifestSlot();
    AssetBundleManager::DependenceBundle() = AssetBundleManager::LoadAssetBundle(manifestFile);
    AssetBundleManager::dependenceProjectName = projectName;
    std::shared_ptr<tilehaven::AssetBundle> slot = AssetBundleManager::DependenceBundle();
    std::shared_ptr<tilehaven::AssetBundleManifest> manifest =
        slot ? slot->LoadAsset<tilehaven::AssetBundleManifest>(tilehaven::bundle_format::kManifestAssetName) : nullptr;
    if (!manifest) {
      ReleaseManifestSlot();
      Completed(Format("cannot read the bundle manifest of {0} from {1}", projectName, manifestFile));
      co_return;
    }
    std::vector<std::string> files;
    for (const std::string& dependency : manifest->GetAllDependencies(file)) files.push_back(ToLowerAscii(dependency));
    files.push_back(ToLowerAscii(file));
    ReleaseManifestSlot();
    for (const std::string& name : files) {
      if (!IsUsableFileName(projectName, name)) {
        Completed(UnsafeNameError(Format("the bundle manifest of project {0}", projectName), name));
        co_return;
      }
    }
    for (const std::string& name : files) {
      std::optional<BundleInfo> expected;
      if (const BundleInfo* entry = Entry(description, name)) expected = *entry;
      // A named argument: g++ 12 mishandles a temporary built inside the co_await operand.
      co_await CopyBundle(projectName, name, std::move(expected));
      if (isDone()) co_return;  // a copy failed
    }
    Completed();
  } catch (const std::exception& error) {
    Completed(error.what());
  }
}

FrameTask<> DownloadOneAssetBundleRequest::CopyBundle(std::string projectName, std::string file,
                                                    std::optional<BundleInfo> expected) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();
  try {
    std::string source = OrvoABTools::BuildInDataPath(projectName, file);
    std::string destination = OrvoABTools::LocalResPath(projectName, file);
    if (Exists(destination)) {
      if (!expected) co_return;  // not in the built-in description: the local file is kept
      std::shared_ptr<FileMD5Request> digest = OrvoABTools::CaculateFileMD5(destination);
      co_await digest;
      if (!digest->error().empty()) {
        Completed(Format("计算md5失败:{0} error:{1}", destination, digest->error()));
        co_return;
      }
      if (digest->md5 == expected->md5) co_return;
    }
    std::shared_ptr<CopyFileRequest> copy = FileTools::Copy(source, destination);
    co_await copy;
    if (!copy->error().empty()) Completed(copy->error());
  } catch (const std::exception& error) {
    Completed(error.what());
  }
}

}  // namespace OrvoABManager
