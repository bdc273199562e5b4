// DownloadOneAssetBundleRequest: one bundle of a project, with every bundle it depends on, made
// present in the data directory on demand.
//
// Made by AssetBundleManager::DownloadOneAssetBundle, shared under
// "DownloadOneAssetBundle:{project}{bundle}". In UPDATE mode it reads the server's description of
// the current version (cached per description URL in `build_infos`), brings the project's manifest
// bundle up to date, lists the bundle and its dependencies whose local digest differs from the
// description, and downloads them; then it lists again, for at most `max_download_rounds` rounds.
// In LOCAL mode it copies the built-in description, manifest bundle, dependencies and the bundle,
// replacing local files whose digest differs from the built-in description.
//
// Every name that becomes a file name (the bundle's, its dependencies', the description's
// suffix) must be a usable file name; otherwise the request fails naming it, before anything is
// written. Files are replaced in one step (download or copy to a temporary file, then rename),
// never deleted first. When the server's version differs from the recorded one, the version file
// is removed before the first change, since the project then holds files of two versions; the
// next update check compares its content and records the version again.
//
// A build with a resource signing key takes the description only with a valid signature (fetched
// beside it), writes exactly the verified bytes with the signature into the data directory, and
// downloads every file with the digest that description lists: a file with another digest never
// replaces a local one and fails the request.
//
// Completion: always, with an error text on failure, once all its work has ended.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_task.h"
#include "resources/CustomAsyncOperation.h"
#include "resources/records/DownloadObjectInfo.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/records/resource_enums.h"

namespace OrvoABManager {

class DownloadFileRequest;

class DownloadOneAssetBundleRequest : public CustomAsyncOperation<DownloadOneAssetBundleRequest> {
 public:
  static constexpr int max_download_rounds = 3;

  // Server description URL (it holds the version) -> the description; never emptied.
  static std::map<std::string, ProjectBuildInfo> build_infos;

  std::int64_t CurrentSpeed = 0;  // bytes per second of the running download
  // ExtractLocal in LOCAL mode; in UPDATE mode Update when files were fetched, else DontNeedUpdate.
  UpdateType updateType = UpdateType::Update;

  tilehaven::FrameTask<> Run(std::string projectName, std::string bundleName);

 private:
  tilehaven::FrameTask<> FromServer(std::string projectName, std::string bundleName);
  // A signed build: fetches the description and its signature, verifies them, writes both into
  // the data directory and caches the description.
  tilehaven::FrameTask<> TakeSignedDescription(std::string projectName, std::string version, std::string descriptionUrl);
  // Brings the manifest bundle up to date, then downloads what the bundle needs in rounds; completes the request.
  tilehaven::FrameTask<> FetchManifestAndBundles(std::string projectName, std::string bundleName, std::string url, std::string version,
                                                 ProjectBuildInfo description);
  tilehaven::FrameTask<> FromBuiltIn(std::string projectName, std::string bundleName);
  tilehaven::FrameTask<> CopyBundle(std::string projectName, std::string file, std::optional<BundleInfo> expected);

  // The started download of the manifest bundle, or none when the local one is current.
  static std::shared_ptr<DownloadFileRequest> StartManifestDownload(const std::string& projectName, const std::string& url,
                                                                    const std::string& version, const ProjectBuildInfo& description);
  // The files to download for the bundle and its dependencies.
  static std::vector<DownloadObjectInfo> Listing(const std::string& projectName, const std::string& bundleId, const std::string& url,
                                                 const std::string& version, const ProjectBuildInfo& description);
  // Whether the local file must be fetched: missing, or its digest differs.
  static bool NeedsUpdate(const std::string& localFile, const std::string* expectedMd5);
};

}  // namespace OrvoABManager
