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

#include "platform/bundle/asset.h"
#include "platform/scene_manager.h"
#include "platform/wait_object.h"
#include "resources/ObjectKind.h"
#include "resources/records/Profile.h"

namespace tilehaven {
class AssetBundle;  // an open bundle of the platform's bundle facility
class BundleOpenRequest;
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
class LoadAssetRequest;
class LoadAssetsRequest;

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
  static std::shared_ptr<GetFileFromServerRequest> GetFileFromServer(const std::string& projectName, const std::string& version,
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
  // Bundle ids are "{project}_{bundle}" in lower case. The loading operations lower-case the
  // name they are given; look-up and unload take ids exactly as given. Bundles stay open until
  // unloaded; nothing is reference-counted.

  // Project name -> (bundle id -> open bundle). A project's inner map, once made, is only emptied.
  static std::map<std::string, BundleMap> assetBundles;
  // Project name -> its bundle suffix, read from its description on first need, never refreshed.
  static std::map<std::string, std::string> suffixs;
  // The one open manifest bundle (of dependenceProjectName), never listed in assetBundles.
  static std::shared_ptr<tilehaven::AssetBundle> dependenceBundle;
  static std::string dependenceProjectName;

  static const std::map<std::string, BundleMap>& AssetBundles() { return assetBundles; }
  // For the resource manager: the on-demand bundle download replaces and closes it too.
  static std::shared_ptr<tilehaven::AssetBundle>& DependenceBundle() { return dependenceBundle; }

  // The `suffix` of the project's description in the data directory; "" (not cached) without one.
  static std::string GetAssetBundleSuffix(const std::string& projectName);
  // LocalResPath(project, bundleName + suffix); the name is used as given.
  static std::string GetAssetBundlePath(const std::string& projectName, const std::string& bundleName, const std::string& suffix = "");
  // Ids of every bundle the bundle depends on, directly or not, in the manifest's order. Opens
  // the project's manifest bundle (closing another project's). A dependency name that is not
  // one safe file name is refused: logged as an error and left out.
  static std::vector<std::string> GetAssetBundleDependences(const std::string& projectName, const std::string& bundleName);
  static bool IsLoadedAssetBundle(const std::string& projectName, const std::string& bundleName);

  // Opens a bundle file: none, silently, when it does not exist; none with the error
  // "AssetBundle {path} 加载失败！" logged when it cannot be opened. A file already open is not
  // opened again: its open bundle is the answer.
  static std::shared_ptr<tilehaven::AssetBundle> LoadAssetBundle(const std::string& path);
  // Opens the bundle and then each of its dependencies not yet open, registering each; missing
  // or failing files are skipped. The bundle, or none when it could not be opened.
  static std::shared_ptr<tilehaven::AssetBundle> LoadAssetBundle(const std::string& projectName, const std::string& bundleName);
  // The platform's pending open, or none when the file does not exist (failures logged as above).
  static std::shared_ptr<tilehaven::BundleOpenRequest> LoadAssetBundleAsync(const std::string& path);
  // As the synchronous load over frames, failing on any missing file; shared under the key
  // "LoadAssetBundleAsync:{project}{bundle}". Complete on return when the bundle is open already.
  static std::shared_ptr<LoadAssetBundleRequest> LoadAssetBundleAsync(const std::string& projectName, const std::string& bundleName);
  // Every bundle of the project's description but the manifest bundle; key "LoadAllAssetBundles:{project}".
  static std::shared_ptr<LoadAllAssetBundlesRequest> LoadAllAssetBundles(const std::string& projectName);
  // Unloads the bundle with its loaded assets; its dependencies stay open.
  static void UnLoadAssetBundle(const std::string& projectName, const std::string& bundleName);
  // Unloads every bundle of the project (with their assets when the flag is true) and empties
  // its map; the manifest bundle stays open.
  static void UnLoadAllAssetBundles(const std::string& projectName, bool unloadAllLoadedObjects = true);

  // For the resource manager: registers an opened bundle under its id, unless the id is
  // registered already; then the registered bundle is kept (and a different one just opened is
  // closed again). Returns the registered bundle.
  static std::shared_ptr<tilehaven::AssetBundle> RegisterAssetBundle(const std::string& projectName, const std::string& bundleId,
                                                                     const std::shared_ptr<tilehaven::AssetBundle>& bundle);

  // ---- asset and scene loading ------------------------------------------------------------
  // The bundle is named by its short name and opened as "{project}_{bundle}" with its
  // dependencies. AssetType::Any loads assets of every type; the <T> forms are the same loads
  // with tilehaven::AssetTypeOf<T>. An empty name gives none (requests: an error at the end of
  // the frame).

  using AssetList = tilehaven::AssetList;

  static std::shared_ptr<tilehaven::Asset> LoadAsset(const std::string& projectName, const std::string& bundleName,
                                                     const std::string& assetName, tilehaven::AssetType type);
  template <tilehaven::AssetClass T>
  static std::shared_ptr<T> LoadAsset(const std::string& projectName, const std::string& bundleName, const std::string& assetName) {
    return std::dynamic_pointer_cast<T>(LoadAsset(projectName, bundleName, assetName, tilehaven::AssetTypeOf<T>));
  }
  static std::optional<AssetList> LoadAssetWithSubAssets(const std::string& projectName, const std::string& bundleName,
                                                         const std::string& assetName, tilehaven::AssetType type);
  template <tilehaven::AssetClass T>
  static std::optional<std::vector<std::shared_ptr<T>>> LoadAssetWithSubAssets(const std::string& projectName,
                                                                               const std::string& bundleName,
                                                                               const std::string& assetName) {
    return tilehaven::AssetListAs<T>(LoadAssetWithSubAssets(projectName, bundleName, assetName, tilehaven::AssetTypeOf<T>));
  }
  static std::optional<AssetList> LoadAllAssets(const std::string& projectName, const std::string& bundleName);
  static std::optional<AssetList> LoadAllAssets(const std::string& projectName, const std::string& bundleName, tilehaven::AssetType type);
  template <tilehaven::AssetClass T>
  static std::optional<std::vector<std::shared_ptr<T>>> LoadAllAssets(const std::string& projectName, const std::string& bundleName) {
    return tilehaven::AssetListAs<T>(LoadAllAssets(projectName, bundleName, tilehaven::AssetTypeOf<T>));
  }

  // Opens the bundle (its result is not looked at), then loads the scene by name through the
  // SceneManager, whose rules apply (an unknown scene is misuse there). Nothing happens when the
  // project or bundle name is empty.
  static void LoadScene(const std::string& projectName, const std::string& bundleName, const std::string& sceneName,
                        tilehaven::LoadSceneMode mode = tilehaven::LoadSceneMode::Single);
  // As LoadScene, pending; none when a name is empty.
  static std::shared_ptr<tilehaven::SceneLoadOperation> LoadSceneAsync(const std::string& projectName, const std::string& bundleName,
                                                                       const std::string& sceneName,
                                                                       tilehaven::LoadSceneMode mode = tilehaven::LoadSceneMode::Single);

  // Requests: a new one on every call (no once-at-a-time key of their own; their bundle request
  // is shared under its key), started on CoroutineStarter and returned at once.
  static std::shared_ptr<LoadAssetRequest> LoadAssetAsync(const std::string& projectName, const std::string& bundleName,
                                                          const std::string& assetName, tilehaven::AssetType type);
  template <tilehaven::AssetClass T>
  static std::shared_ptr<LoadAssetRequest> LoadAssetAsync(const std::string& projectName, const std::string& bundleName,
                                                          const std::string& assetName) {
    return LoadAssetAsync(projectName, bundleName, assetName, tilehaven::AssetTypeOf<T>);
  }
  static std::shared_ptr<LoadAssetsRequest> LoadAssetWithSubAssetsAsync(const std::string& projectName, const std::string& bundleName,
                                                                        const std::string& assetName, tilehaven::AssetType type);
  template <tilehaven::AssetClass T>
  static std::shared_ptr<LoadAssetsRequest> LoadAssetWithSubAssetsAsync(const std::string& projectName, const std::string& bundleName,
                                                                        const std::string& assetName) {
    return LoadAssetWithSubAssetsAsync(projectName, bundleName, assetName, tilehaven::AssetTypeOf<T>);
  }
  static std::shared_ptr<LoadAssetsRequest> LoadAllAssetsAsync(const std::string& projectName, const std::string& bundleName);
  static std::shared_ptr<LoadAssetsRequest> LoadAllAssetsAsync(const std::string& projectName, const std::string& bundleName,
                                                               tilehaven::AssetType type);
  template <tilehaven::AssetClass T>
  static std::shared_ptr<LoadAssetsRequest> LoadAllAssetsAsync(const std::string& projectName, const std::string& bundleName) {
    return LoadAllAssetsAsync(projectName, bundleName, tilehaven::AssetTypeOf<T>);
  }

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
