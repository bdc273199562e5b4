// The resource manager's static façade: its process-wide state and every entry point.
//
// The implementation is split by concern: AssetBundleManager_once.cpp (the once-at-a-time rule),
// AssetBundleManager_core.cpp (initialisation, profiles, version-query kinds, local copies),
// AssetBundleManager_check.cpp (the server queries and the update check),
// AssetBundleManager_bundles.cpp (bundle loading and dependencies),
// AssetBundleManager_assets.cpp (asset and scene loading) and
// AssetBundleManager_pipeline.cpp (the entry points of the update pipeline).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wait_object.h"
#include "resources/ObjectKind.h"
#include "resources/Profile.h"

namespace tilehaven {
class AssetBundle;  // an open bundle of the platform's bundle facility
}  // namespace tilehaven

namespace OrvoABManager {

class IServerFilePath;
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

  // The running InitializeRequest (key "Initialize"); none once initialised. A failed
  // initialisation completes with an error and leaves isInited() false; the next call tries again.
  static std::shared_ptr<InitializeRequest> InitializeAsync();
  static bool isInited();
  // A copy of the profile that applies to the project (its own, else the first "Default"), or
  // none. Throws std::logic_error before initialisation.
  static std::optional<Profile> GetProfile(const std::string& projectName = "");
  // (internal) As GetProfile, but a missing profile is misuse too (std::logic_error).
  static Profile RequireProfile(const std::string& projectName);
  static std::vector<Profile>& profiles();
  // Settings made before initialisation are kept and applied, in call order, when an
  // initialisation succeeds (before its completion handlers run).
  static void SetProjectUpdateUrl(const std::string& url, const std::string& projectName = "");
  // Installed at once; initialisation installs a DefaultServerFilePath over it. Null is misuse.
  static void SetServerFilePath(std::shared_ptr<IServerFilePath> serverFilePath);
  static const std::shared_ptr<IServerFilePath>& ServerFilePath();

  // Version-query kinds: registered by kind, instantiated afresh for every query.
  template <class T>
  static void SetGetProjectVersion();
  // Throws std::invalid_argument "类型必须实现 IGetProjectVersion 接口!" for a kind that does not
  // implement the interface, and for one that cannot be made (no factory) a message naming it.
  static void SetGetProjectVersion(const ObjectKind& kind);
  // Registers the instance's kind (the instance is not kept). Throws std::invalid_argument
  // "getProjectVersion is null!" for none, and for a class that is not a registered kind.
  static void SetGetProjectVersion(const IGetProjectVersion* instance);
  template <class T>
    requires std::is_base_of_v<IGetProjectVersion, T>
  static void SetGetProjectVersion(const T* instance);
  // The registered kind, or none.
  static const ObjectKind* getProjectVersion();
  // A fresh instance of the registered kind, or none. A component kind's instance lives on a new
  // scene object named after the kind's full name, kept across scene changes.
  static std::shared_ptr<IGetProjectVersion> CreateProjectVersionInstance();
  // Destroys the scene object of a component instance; a plain instance or none needs nothing.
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

 private:
  friend class InitializeRequest;
  // Steps of a successful initialisation: the profiles, the default version query and server
  // path strategy, then the settings made while uninitialised.
  static void ApplyInitialization(std::vector<Profile> profiles);
};

template <class T>
void AssetBundleManager::SetGetProjectVersion() {
  static_assert(std::is_base_of_v<IGetProjectVersion, T>, "a version query implements IGetProjectVersion");
  SetGetProjectVersion(ObjectKind::Of<T>());
}

template <class T>
  requires std::is_base_of_v<IGetProjectVersion, T>
void AssetBundleManager::SetGetProjectVersion(const T* instance) {
  // The class named at the call is registered on the way, so its instances are always known.
  if constexpr (!std::is_same_v<T, IGetProjectVersion>) {
    if (instance != nullptr && typeid(*instance) == typeid(T)) ObjectKind::Of<T>();
  }
  SetGetProjectVersion(static_cast<const IGetProjectVersion*>(instance));
}

}  // namespace OrvoABManager
