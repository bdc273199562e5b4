// The resource manager's static façade: its process-wide state and every entry point.
//
// The implementation is split by concern: AssetBundleManager_once.cpp (the once-at-a-time rule),
// AssetBundleManager_core.cpp (initialisation, profiles, version-query kinds, local copies),
// AssetBundleManager_bundles.cpp (bundle loading and dependencies),
// AssetBundleManager_assets.cpp (asset and scene loading) and
// AssetBundleManager_pipeline.cpp (the entry points of the update pipeline).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/wait_object.h"

namespace tilehaven {
class AssetBundle;  // an open bundle of the platform's bundle facility
}  // namespace tilehaven

namespace OrvoABManager {

struct Profile;
class IServerFilePath;
class IGetProjectVersion;
class ProjectVersionKind;
class CheckUpdateResult;
class InitializeRequest;
class GetProjectVersionRequest;
class GetFileFromServerRequest;
class GetProjectDependenciesRequest;
class CheckResUpdateRequest;
class CheckResUpdatesRequest;
class IsHaveBuiltInResRequest;
class UpdateOrDownloadResRequest;
class ExtractResRequest;
class ReadyResRequest;
class LoadAssetBundleRequest;
class LoadAllAssetBundlesRequest;
class DownloadOneAssetBundleRequest;

class AssetBundleManager {
 public:
  // Starts an action and returns its wait object (in practice a request), or none.
  using AsyncOperationDelegate = std::function<std::shared_ptr<tilehaven::WaitObject>()>;
  using BundleMap = std::map<std::string, std::shared_ptr<tilehaven::AssetBundle>>;

  // ---- the once-at-a-time rule ---------------------------------------------------------

  // Running shared operations by key; an entry lives until its operation stops waiting.
  static std::map<std::string, std::shared_ptr<tilehaven::WaitObject>> async_cache;

  // The running operation for `key` as a T, started through `execute` when none runs. A cached
  // operation of another kind yields none.
  template <class T>
  static std::shared_ptr<T> ExecuteOnlyOnceAtATime(const std::string& key, const AsyncOperationDelegate& execute) {
    return std::dynamic_pointer_cast<T>(ExecuteOnlyOnceAtATimeUntyped(key, execute));
  }
  static std::shared_ptr<tilehaven::WaitObject> ExecuteOnlyOnceAtATimeUntyped(const std::string& key,
                                                                               const AsyncOperationDelegate& execute);

  // ---- initialisation, profiles and settings ---------------------------------------------

  // The running InitializeRequest (key "Initialize"); none once initialised.
  static std::shared_ptr<InitializeRequest> InitializeAsync();
  static bool isInited();
  // The profile that applies to the project. Throws before initialisation.
  static const Profile* GetProfile(const std::string& projectName = "");
  static std::vector<Profile>& profiles();
  static void SetProjectUpdateUrl(const std::string& url, const std::string& projectName = "");
  static void SetServerFilePath(std::shared_ptr<IServerFilePath> serverFilePath);
  static const std::shared_ptr<IServerFilePath>& ServerFilePath();

  // Version-query kinds: registered by kind, instantiated afresh for every query.
  template <class T>
  static void SetGetProjectVersion();
  static void SetGetProjectVersion(const ProjectVersionKind& kind);
  static void SetGetProjectVersion(const IGetProjectVersion* instance);
  static std::shared_ptr<IGetProjectVersion> CreateProjectVersionInstance();
  static void ReleaseProjectVersionInstance(const std::shared_ptr<IGetProjectVersion>& instance);

  // ---- the local copy of a project --------------------------------------------------------

  static bool IsHaveResOnLocal(const std::string& projectName);
  static std::int64_t GetProjectCacheSize(const std::string& projectName);
  static void ClearProjectCache(const std::string& projectName);

  // ---- the update pipeline ----------------------------------------------------------------

  static std::shared_ptr<GetProjectVersionRequest> GetProjectVersion(const std::string& projectName);
  static std::shared_ptr<GetFileFromServerRequest> GetFileFromServer(const std::string& projectName,
                                                                     const std::string& version,
                                                                     const std::string& fileName);
  static std::shared_ptr<GetProjectDependenciesRequest> GetProjectDependencies(const std::string& projectName);
  static std::shared_ptr<CheckResUpdateRequest> CheckResUpdate(const std::string& projectName);
  static std::shared_ptr<CheckResUpdatesRequest> CheckResUpdates(const std::string& projectName);
  static std::shared_ptr<IsHaveBuiltInResRequest> IsHaveBuiltInRes(const std::string& projectName);
  static std::shared_ptr<UpdateOrDownloadResRequest> UpdateOrDownloadRes(const std::string& projectName);
  static std::shared_ptr<UpdateOrDownloadResRequest> UpdateOrDownloadRes(const std::shared_ptr<CheckUpdateResult>& result);
  static std::shared_ptr<ExtractResRequest> ExtractRes(const std::string& projectName);
  static std::shared_ptr<ExtractResRequest> ExtractRes(const std::shared_ptr<CheckUpdateResult>& result);
  static std::shared_ptr<ReadyResRequest> ReadyRes(const std::string& projectName);
  static std::shared_ptr<ReadyResRequest> ReadyRes(const std::vector<std::shared_ptr<CheckUpdateResult>>& results);
  static std::shared_ptr<DownloadOneAssetBundleRequest> DownloadOneAssetBundle(const std::string& projectName,
                                                                               const std::string& bundleName);

  // ---- bundle loading and dependencies ----------------------------------------------------
  // (declared with the bundle facility; see AssetBundleManager_bundles.cpp)

  // ---- asset and scene loading ------------------------------------------------------------
  // (declared with the bundle facility; see AssetBundleManager_assets.cpp)
};

}  // namespace OrvoABManager
