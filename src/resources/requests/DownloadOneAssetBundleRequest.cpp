// On-demand download of one bundle with its dependencies, from the server or the built-in data.
#include "resources/requests/DownloadOneAssetBundleRequest.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/bundle_format.h"
#include "platform/bundle/manifest_asset.h"
#include "platform/process_reset.h"
#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/FileTools.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ResourceSignature.h"
#include "resources/answer_limits.h"
#include "resources/bundle_dependencies.h"
#include "resources/bundle_naming.h"
#include "resources/description_version.h"
#include "resources/disk_space.h"
#include "resources/manifest_slot.h"
#include "resources/name_checks.h"
#include "resources/requests/CopyFileRequest.h"
#include "resources/requests/DownloadFileRequest.h"
#include "resources/requests/DownloadFilesRequest.h"
#include "resources/requests/FileMD5Request.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/GetProjectVersionRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "resources/requests/request_prologue.h"
#include "resources/requests/request_start.h"
#include "resources/signed_description.h"
#include "resources/version_commit.h"

namespace OrvoABManager {

namespace fs = std::filesystem;
using tilehaven::Format;
using tilehaven::FrameTask;

// Brings one bundle and the bundles it depends on into the project's data directory, from the
// server or from the app's built-in data. Run picks the branch by the project's update mode; each
// branch obtains the project description first, then the bundle manifest, then the files which the
// manifest names. Helpers throw on failure and Run turns the exception into the request's error.
// Parsed server descriptions stay in this static map, keyed by a URL built from project and
// version, so a later request for the same version skips that fetch.
std::map<std::string, ProjectBuildInfo> DownloadOneAssetBundleRequest::build_infos;

namespace {

// The comma expression registers the callback as a side effect of initialising a constant, so a
// process reset also empties the description cache.
const bool registered = (tilehaven::RegisterProcessReset([] { DownloadOneAssetBundleRequest::build_infos.clear(); }), true);

// The error_code overload does not throw: a path whose status cannot be read counts as missing.
bool Exists(const std::string& path) {
  std::error_code status;
  return fs::exists(path, status);
}

// The match is exact, case included, and the first of several equal names wins. The pointer leads
// into `description`, so it is valid only while that object lives unchanged; null means the file
// is not listed.
const BundleInfo* Entry(const ProjectBuildInfo& description, const std::string& file) {
  auto found = std::find_if(description.bundleInfos.begin(), description.bundleInfos.end(),
                            [&](const BundleInfo& bundle) { return bundle.bundleName == file; });
  return found == description.bundleInfos.end() ? nullptr : &*found;
}

// Returns the exception instead of throwing it, so the `throw` stays visible at each call. The
// signed and the unsigned path share this wording.
std::runtime_error DescriptionError(const std::string& projectName, const std::string& error) {
  return std::runtime_error(Format("获取{0}: project_build_info.json 出错:{1}", projectName, error));
}

// The description of `version` downloaded to `local`, or the error of its download, its parse
// or its version. A description of another version is already in place then: the version file
// stops vouching for the project, so that the next check compares its files again.
ProjectBuildInfo DownloadedDescription(const std::string& projectName, const DownloadFileRequest& download, const std::string& local,
                                       const std::string& version) {
  // The download's error is tested before the file is read: after a failed download `local` may
  // still hold an older description, which would parse without complaint.
  if (!download.error().empty()) throw DescriptionError(projectName, download.error());
  tilehaven::Result<ProjectBuildInfo> parsed = ProjectBuildInfo::FromFile(local);
  if (!parsed) throw DescriptionError(projectName, parsed.error());
  if (std::optional<std::string> wrong = WrongDescriptionVersion(parsed.value(), version, download.file_url)) {
    InvalidateVersion(projectName);
    throw DescriptionError(projectName, *wrong);
  }
  return std::move(parsed).value();
}

// `stillDifferent` is the listing made after the last permitted round. Only the file names go into
// the message, joined by commas, not their full local paths.
std::string RoundsExhaustedError(const std::string& projectName, const std::string& bundleName, const std::string& version,
                                 const std::vector<DownloadObjectInfo>& stillDifferent) {
  std::string names;
  for (const DownloadObjectInfo& file : stillDifferent) {
    names += (names.empty() ? "" : ", ") + fs::path(file.localfile).filename().string();
  }
  return Format(
      "bundle {0} of {1}: after {2} download rounds these files still differ from the server's description "
      "of version {3}: {4}",
      bundleName, projectName, DownloadOneAssetBundleRequest::max_download_rounds, version, names);
}

// The built-in manifest, just copied to `manifestFile`: the files `file` needs, its dependencies
// first and itself last, each checked to be a usable file name.
std::vector<std::string> BuiltInBundleFiles(const std::string& projectName, const std::string& manifestFile, const std::string& file) {
  // The manifest slot is state shared through AssetBundleManager and may hold another project's
  // manifest. It is emptied before the load, and again both when the manifest cannot be read and
  // once the names have been taken from it.
  ReleaseManifestSlot();
  AssetBundleManager::DependenceBundle() = AssetBundleManager::LoadAssetBundle(manifestFile);
  AssetBundleManager::dependenceProjectName = projectName;
  std::shared_ptr<tilehaven::AssetBundle> slot = AssetBundleManager::DependenceBundle();
  // An empty slot and a bundle without a manifest asset both give null here and end in the same
  // error.
  std::shared_ptr<tilehaven::AssetBundleManifest> manifest =
      slot ? slot->LoadAsset<tilehaven::AssetBundleManifest>(tilehaven::bundle_format::kManifestAssetName) : nullptr;
  if (!manifest) {
    ReleaseManifestSlot();
    throw std::runtime_error(Format("cannot read the bundle manifest of {0} from {1}", projectName, manifestFile));
  }
  std::vector<std::string> files;
  for (const std::string& dependency : manifest->GetAllDependencies(file)) files.push_back(ToLowerAscii(dependency));
  // The caller copies in this order and stops at the first failure, so the requested bundle is not
  // copied before its dependencies have been dealt with.
  files.push_back(ToLowerAscii(file));
  ReleaseManifestSlot();
  // The whole list is checked before it is returned, so one unusable name ends the request before
  // the first bundle is copied.
  for (const std::string& name : files) {
    if (!IsUsableFileName(projectName, name)) {
      throw std::runtime_error(UnsafeNameError(Format("the bundle manifest of project {0}", projectName), name));
    }
  }
  return files;
}

}  // namespace

// The branches complete the request themselves on success; on failure they throw, and the catch
// below is the one place that turns this into an error. A new step inside them should therefore
// throw rather than complete the request with an error and carry on.
FrameTask<> DownloadOneAssetBundleRequest::Run(std::string projectName, std::string bundleName) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();  // the task keeps its request alive
  (void)registered;
  try {
    co_await AwaitInitialization();
    // The name becomes part of local paths and server URLs further down, so it is checked ahead of
    // its first use.
    RequireSafeProjectName(projectName);
    if (AssetBundleManager::RequireProfile(projectName).updateModel == UpdateMode::LOCAL) {
      co_await Part(FromBuiltIn(projectName, bundleName));
    } else {
      co_await Part(FromServer(projectName, bundleName));
    }
  } catch (...) {
    FailWith(std::current_exception());
  }
}

// ---- from the server ------------------------------------------------------------------------

FrameTask<> DownloadOneAssetBundleRequest::FromServer(std::string projectName, std::string bundleName) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();
  std::string why;
  // The query can fail in two ways: it does not start, which leaves null and the reason in `why`,
  // or it finishes with an error of its own. Both give the same message below.
  auto versionRequest = StartOrExplain([&] { return AssetBundleManager::GetProjectVersion(projectName); }, why);
  if (versionRequest != nullptr) co_await versionRequest;
  if (versionRequest == nullptr || !versionRequest->error().empty()) {
    throw std::runtime_error(Format("获取{0}版本出错:{1}", projectName, versionRequest != nullptr ? versionRequest->error() : why));
  }
  const std::string version = versionRequest->version;
  const std::string url = AssetBundleManager::RequireProfile(projectName).url;
  // Files of the server's version are about to join the recorded version's: it no longer vouches.
  if (OrvoABTools::LocalResVersion(projectName) != version) InvalidateVersion(projectName);

  std::string descriptionUrl = OrvoABTools::ServerPath(url, projectName, version, OrvoABConst::project_build_info);
  // In a signed build a cache miss is filled by TakeSignedDescription under the same URL, so the
  // plain download below finds the entry and is skipped. On a cache hit neither block runs.
  if (!build_infos.contains(descriptionUrl) && ResourceSignature::IsEnforced()) {
    co_await Part(TakeSignedDescription(projectName, version, descriptionUrl));
  }
  if (!build_infos.contains(descriptionUrl)) {
    std::string local = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
    // Length 0 and an empty digest mean that neither is known, so the description limit is what
    // bounds the size of the answer.
    std::shared_ptr<DownloadFileRequest> download =
        DownloadFileRequest::Download(descriptionUrl, local, 0, std::string(), AnswerLimits::Current().descriptionBytes);
    co_await download;
    // The right side of an assignment is evaluated first, so when DownloadedDescription throws, no
    // empty entry is left in the map for a later request to take as cached.
    build_infos[descriptionUrl] = DownloadedDescription(projectName, *download, local, version);
  }
  // The description is passed by value: the coroutine keeps its own copy, which outlives a
  // clearing of the shared map while it waits for downloads.
  co_await Part(FetchManifestAndBundles(projectName, bundleName, url, version, build_infos[descriptionUrl]));
}

// The text is fetched into memory, not into the data directory. Signature, parse and version must
// all pass before anything is written, so a refused description leaves the local one in place;
// that is why a wrong version needs no InvalidateVersion here, unlike in DownloadedDescription.
FrameTask<> DownloadOneAssetBundleRequest::TakeSignedDescription(std::string projectName, std::string version, std::string descriptionUrl) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();
  std::string why;
  auto file =
      StartOrExplain([&] { return AssetBundleManager::GetFileFromServer(projectName, version, OrvoABConst::project_build_info); }, why);
  if (file != nullptr) co_await file;
  if (file == nullptr || !file->error().empty()) {
    throw DescriptionError(projectName, file != nullptr ? Format("{0} url:{1}", file->error(), file->request_url) : why);
  }
  // The signature is checked over the text as received, before parsing, so unverified content does
  // not reach the parser.
  tilehaven::Result<std::string> signature = co_await CheckServerSignature(projectName, version, file->text, file->request_url);
  if (!signature) throw DescriptionError(projectName, signature.error());
  tilehaven::Result<ProjectBuildInfo> parsed = ProjectBuildInfo::FromJson(file->text, file->request_url);
  if (!parsed) throw DescriptionError(projectName, parsed.error());
  if (std::optional<std::string> wrong = WrongDescriptionVersion(parsed.value(), version, file->request_url)) {
    throw DescriptionError(projectName, *wrong);
  }
  // The data directory gets exactly the verified bytes, never a second download of them.
  WriteLocalDescription(projectName, file->text, signature.value());
  // Cached last: an exception in an earlier step leaves no entry, and the next request fetches and
  // verifies again.
  build_infos[descriptionUrl] = std::move(parsed).value();
}

FrameTask<> DownloadOneAssetBundleRequest::FetchManifestAndBundles(std::string projectName, std::string bundleName, std::string url,
                                                                   std::string version, ProjectBuildInfo description) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();
  // Null means that the local manifest already has the listed digest. Otherwise the new manifest
  // must be in place before the first listing, since the dependencies are read from it.
  if (std::shared_ptr<DownloadFileRequest> download = StartManifestDownload(projectName, url, version, description)) {
    co_await download;
    if (!download->error().empty()) throw std::runtime_error(Format("下载{0}:出错:{1}", download->file_url, download->error()));
    // The open manifest bundle still reads the replaced file: the listing must see the new one.
    ReleaseManifestSlotOf(projectName);
  }
  const std::string bundleId = BundleId(projectName, bundleName);
  // The listing is made before the limit is tested, so the files of the last permitted round are
  // still judged. With a limit of 2, two rounds may download; the third listing completes the
  // request if it is empty and throws if it is not.
  for (int round = 1;; ++round) {
    std::vector<DownloadObjectInfo> list = Listing(projectName, bundleId, url, version, description);
    if (list.empty()) {
      // Only an empty first listing means that no bundle was needed. In a later round the value
      // Update, set below, stands.
      if (round == 1) updateType = UpdateType::DontNeedUpdate;
      Completed();
      co_return;
    }
    if (round > max_download_rounds) throw std::runtime_error(RoundsExhaustedError(projectName, bundleName, version, list));
    updateType = UpdateType::Update;
    // Must precede the next line, which moves `list` away. It runs in each round, for that round's
    // files only.
    RequireRoom(projectName, BytesToCome(list), Format("the download of {0} of project {1}", bundleName, projectName));
    std::shared_ptr<DownloadFilesRequest> files = DownloadFilesRequest::DownloadFiles(std::move(list));
    // Polled once per frame instead of awaited, so that progress and speed can be passed on while
    // the files arrive.
    while (!files->isDone()) {
      co_await tilehaven::NextFrame{};
      SetProgress(files->progress());
      CurrentSpeed = files->Speed;
    }
    // A failed transfer ends the request at once. Further rounds are for files that arrived
    // without error but still differ from the description.
    if (!files->error().empty()) throw std::runtime_error(files->error());
  }
}

std::shared_ptr<DownloadFileRequest> DownloadOneAssetBundleRequest::StartManifestDownload(const std::string& projectName,
                                                                                          const std::string& url,
                                                                                          const std::string& version,
                                                                                          const ProjectBuildInfo& description) {
  const std::string platform = OrvoABTools::GetCurrentPlatformName();
  std::string manifestUrl = OrvoABTools::ServerPath(url, projectName, version, platform);
  std::string manifestFile = OrvoABTools::LocalResPath(projectName, platform);
  // The manifest file carries the platform's name and may be absent from the description; in a
  // build without a public key that is accepted, and the entry stays null.
  const BundleInfo* manifestEntry = Entry(description, platform);
  // A signed build takes no file that its verified description does not list with a digest.
  const bool checkDigests = ResourceSignature::hasPublicKey();
  if (checkDigests && manifestEntry == nullptr) throw std::runtime_error(Format("未在服务端配置中发现文件:{0}", platform));
  // Without an entry there is no digest to compare with, so the manifest is fetched again even
  // when a local copy exists.
  if (!NeedsUpdate(manifestFile, manifestEntry != nullptr ? &manifestEntry->md5 : nullptr)) return nullptr;
  // `manifestEntry` cannot be null where it is read here: with `checkDigests` set, a missing entry
  // has already thrown.
  return DownloadFileRequest::Download(manifestUrl, manifestFile, 0, checkDigests ? manifestEntry->md5 : std::string());
}

// Compares the files on disk afresh in each round, so a file drops out once its digest matches. A
// refused dependency, an unusable name or an unlisted file throws, so the caller never gets a
// partial list.
std::vector<DownloadObjectInfo> DownloadOneAssetBundleRequest::Listing(const std::string& projectName, const std::string& bundleId,
                                                                       const std::string& url, const std::string& version,
                                                                       const ProjectBuildInfo& description) {
  BundleDependences dependences = ResolveBundleDependences(projectName, bundleId);
  // Without the manifest the dependencies are unknown; fetching the bundle alone would not do.
  std::shared_ptr<tilehaven::AssetBundle> slot = AssetBundleManager::DependenceBundle();
  if (!slot || !slot->LoadAsset<tilehaven::AssetBundleManifest>(tilehaven::bundle_format::kManifestAssetName)) {
    throw std::runtime_error(Format("cannot read the bundle manifest of {0} from {1}", projectName,
                                    OrvoABTools::LocalResPath(projectName, OrvoABTools::GetCurrentPlatformName())));
  }
  // Only the first refusal is reported, even if there are several.
  if (!dependences.refused.empty()) throw std::runtime_error(dependences.refused.front());
  std::vector<std::string> names{bundleId};
  names.insert(names.end(), dependences.ids.begin(), dependences.ids.end());
  std::vector<DownloadObjectInfo> list;
  for (const std::string& name : names) {
    // Only the name is lowered, the suffix is used as it stands: "Fonts" with the suffix ".ab"
    // gives "fonts.ab".
    std::string file = ToLowerAscii(name) + description.suffix;
    // The name is built from the manifest and the description, so it is checked before a local
    // path or URL is made from it.
    if (!IsUsableFileName(projectName, file)) {
      throw std::runtime_error(UnsafeNameError(Format("the bundle {0} of project {1}", bundleId, projectName), file));
    }
    const BundleInfo* entry = Entry(description, file);
    // Stricter than for the manifest: a bundle must be listed in every build, because its digest
    // decides whether it is fetched.
    if (entry == nullptr) throw std::runtime_error(Format("未在服务端配置中发现文件:{0}", file));
    std::string local = OrvoABTools::LocalResPath(projectName, file);
    if (NeedsUpdate(local, &entry->md5)) {
      // With a public key the download itself checks the digest, and a mismatch fails the request.
      // Without one the digest is left empty, and a wrong file is noticed by the next round's
      // listing instead.
      std::string md5 = ResourceSignature::hasPublicKey() ? entry->md5 : std::string();
      list.emplace_back(OrvoABTools::ServerPath(url, projectName, version, file), local, entry->bundleSize, std::move(md5));
    }
  }
  return list;
}

// A null `expectedMd5` means there is nothing to compare with and gives true for an existing file
// too. The tests run from cheap to costly: the file is hashed only if it exists and a digest is
// known. The hash is computed within this call, not awaited.
bool DownloadOneAssetBundleRequest::NeedsUpdate(const std::string& localFile, const std::string* expectedMd5) {
  if (!Exists(localFile)) return true;
  // A differing file is replaced by its download in one step, so it is not deleted first.
  return expectedMd5 == nullptr || OrvoABTools::md5file(localFile) != *expectedMd5;
}

// ---- from the built-in data -----------------------------------------------------------------

FrameTask<> DownloadOneAssetBundleRequest::FromBuiltIn(std::string projectName, std::string bundleName) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();
  // Set before the first check, so the value is ExtractLocal even if the request then fails.
  updateType = UpdateType::ExtractLocal;
  std::shared_ptr<IsHaveBuiltInResRequest> builtIn = AssetBundleManager::IsHaveBuiltInRes(projectName);
  co_await builtIn;
  if (!builtIn->isHave) throw std::runtime_error("缺少资源:" + projectName);
  std::string localDescription = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
  // Copied even if a local description exists, so that the digests used below are those of the
  // built-in data and not of an earlier version.
  std::shared_ptr<CopyFileRequest> copy =
      FileTools::Copy(OrvoABTools::BuildInDataPath(projectName, OrvoABConst::project_build_info), localDescription);
  co_await copy;
  if (!copy->error().empty()) throw std::runtime_error(copy->error());
  CopyBuiltInSignature(projectName);
  tilehaven::Result<ProjectBuildInfo> parsed = ProjectBuildInfo::FromFile(localDescription);
  if (!parsed) throw std::runtime_error(parsed.error());
  const ProjectBuildInfo description = std::move(parsed).value();
  const std::string platform = OrvoABTools::GetCurrentPlatformName();
  std::string manifestFile = OrvoABTools::LocalResPath(projectName, platform);
  // The manifest is also replaced without comparing digests, so the dependencies read from it are
  // those of the built-in bundles.
  copy = FileTools::Copy(OrvoABTools::BuildInDataPath(projectName, platform), manifestFile);
  co_await copy;
  if (!copy->error().empty()) throw std::runtime_error(copy->error());

  // The manifest lists bundle files by id, which is lower case.
  const std::string file = BundleFileName(BundleId(projectName, bundleName), description.suffix);
  // The loop keeps the returned vector alive in the coroutine frame, so `name` stays valid across
  // the awaits; CopyBundle takes its own copy.
  for (const std::string& name : BuiltInBundleFiles(projectName, manifestFile, file)) {
    std::optional<BundleInfo> expected;
    // A file missing from the description is no error here, unlike in Listing: `expected` stays
    // empty and CopyBundle decides by the file's presence.
    if (const BundleInfo* entry = Entry(description, name)) expected = *entry;
    // A named argument: g++ 12 mishandles a temporary built inside the co_await operand.
    co_await Part(CopyBundle(projectName, name, std::move(expected)));
  }
  Completed();
}

// Copies one file unless the local one will do. A missing file is copied; an existing one is kept
// if it is unlisted or has the listed digest, and replaced if the digest differs.
FrameTask<> DownloadOneAssetBundleRequest::CopyBundle(std::string projectName, std::string file, std::optional<BundleInfo> expected) {
  std::shared_ptr<DownloadOneAssetBundleRequest> self = shared_from_this();
  std::string source = OrvoABTools::BuildInDataPath(projectName, file);
  std::string destination = OrvoABTools::LocalResPath(projectName, file);
  if (Exists(destination)) {
    if (!expected) co_return;  // not in the built-in description: the local file is kept
    // Hashing runs as a request of its own and is awaited, unlike the direct call in NeedsUpdate.
    // If it fails, the request ends; the file is not taken as differing.
    std::shared_ptr<FileMD5Request> digest = OrvoABTools::CaculateFileMD5(destination);
    co_await digest;
    if (!digest->error().empty()) {
      throw std::runtime_error(Format("计算md5失败:{0} error:{1}", destination, digest->error()));
    }
    if (digest->md5 == expected->md5) co_return;
  }
  // Reached with the file missing or different. An old file need not be deleted first, since the
  // copy replaces it by a rename.
  std::shared_ptr<CopyFileRequest> copy = FileTools::Copy(source, destination);
  co_await copy;
  if (!copy->error().empty()) throw std::runtime_error(copy->error());
}

}  // namespace OrvoABManager
