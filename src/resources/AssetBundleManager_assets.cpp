// Asset and scene loading out of the bundles of a project.
#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/bundle_scene_source.h"
#include "platform/engine.h"
#include "resources/AssetBundleManager.h"
#include "resources/requests/LoadAssetRequest.h"
#include "resources/requests/LoadAssetsRequest.h"

namespace OrvoABManager {

using tilehaven::AssetBundle;
using tilehaven::AssetType;

namespace {

// The bundle is always addressed as "{project}_{bundle}"; the load lower-cases it into the id.
std::shared_ptr<AssetBundle> OpenBundle(const std::string& projectName, const std::string& bundleName) {
  // For project "Game" and bundle "UI" this asks for "Game_UI", which becomes the id "game_ui";
  // the project name keeps its case as the key of the open-bundle map. A bundle that is already
  // registered comes back at once, without opening a file.
  return AssetBundleManager::LoadAssetBundle(projectName, projectName + "_" + bundleName);
}

}  // namespace

std::shared_ptr<tilehaven::Asset> AssetBundleManager::LoadAsset(const std::string& projectName, const std::string& bundleName,
                                                                const std::string& assetName, AssetType type) {
  // Checked before anything is opened, because an empty part would still form a name, such as
  // "Game_" for an empty bundle name.
  if (projectName.empty() || bundleName.empty() || assetName.empty()) return nullptr;
  std::shared_ptr<AssetBundle> bundle = OpenBundle(projectName, bundleName);
  // Null also stands for a bundle that did not open, so a caller cannot tell that case from an
  // empty name.
  return bundle ? bundle->LoadAsset(assetName, type) : nullptr;
}

std::optional<AssetBundleManager::AssetList> AssetBundleManager::LoadAssetWithSubAssets(const std::string& projectName,
                                                                                        const std::string& bundleName,
                                                                                        const std::string& assetName, AssetType type) {
  if (projectName.empty() || bundleName.empty() || assetName.empty()) return std::nullopt;
  std::shared_ptr<AssetBundle> bundle = OpenBundle(projectName, bundleName);
  // nullopt covers empty names and a bundle that did not open, and the bundle's own answer is
  // passed on unchanged; callers must test the optional before reading the list.
  return bundle ? bundle->LoadAssetWithSubAssets(assetName, type) : std::nullopt;
}

std::optional<AssetBundleManager::AssetList> AssetBundleManager::LoadAllAssets(const std::string& projectName,
                                                                               const std::string& bundleName) {
  // Passing AssetType::Any on keeps the name checks and the opening in one place, the typed
  // overload.
  return LoadAllAssets(projectName, bundleName, AssetType::Any);
}

std::optional<AssetBundleManager::AssetList> AssetBundleManager::LoadAllAssets(const std::string& projectName,
                                                                               const std::string& bundleName, AssetType type) {
  // No asset name takes part here, so only the two names that form the bundle id are checked.
  if (projectName.empty() || bundleName.empty()) return std::nullopt;
  std::shared_ptr<AssetBundle> bundle = OpenBundle(projectName, bundleName);
  return bundle ? bundle->LoadAllAssets(type) : std::nullopt;
}

void AssetBundleManager::LoadScene(const std::string& projectName, const std::string& bundleName, const std::string& sceneName,
                                   tilehaven::LoadSceneMode mode) {
  // The scene name is not checked here, unlike in LoadSceneAsync: an empty one reaches the scene
  // manager as it is.
  if (projectName.empty() || bundleName.empty()) return;
  // Whether the bundle opened is not looked at: the scene manager may know the scene otherwise.
  OpenBundle(projectName, bundleName);
  // Keep this between opening the bundle and asking for the scene, so that the bundle is already
  // open when its scenes are offered.
  tilehaven::OfferBundleScenes();
  tilehaven::Engine::Current().scenes().LoadScene(sceneName, mode);
}

std::shared_ptr<tilehaven::SceneLoadOperation> AssetBundleManager::LoadSceneAsync(const std::string& projectName,
                                                                                  const std::string& bundleName,
                                                                                  const std::string& sceneName,
                                                                                  tilehaven::LoadSceneMode mode) {
  if (projectName.empty() || bundleName.empty() || sceneName.empty()) return nullptr;
  // The bundle and its dependencies are opened synchronously, before this method returns; only the
  // scene load itself is left pending.
  OpenBundle(projectName, bundleName);
  tilehaven::OfferBundleScenes();
  return tilehaven::Engine::Current().scenes().LoadSceneAsync(sceneName, mode);
}

std::shared_ptr<LoadAssetRequest> AssetBundleManager::LoadAssetAsync(const std::string& projectName, const std::string& bundleName,
                                                                     const std::string& assetName, AssetType type) {
  // Nothing is checked or opened here: the names go to the request as given, without the project
  // prefix that OpenBundle adds for the synchronous loads.
  return LoadAssetRequest::Start(projectName, bundleName, assetName, type);
}

std::shared_ptr<LoadAssetsRequest> AssetBundleManager::LoadAssetWithSubAssetsAsync(const std::string& projectName,
                                                                                   const std::string& bundleName,
                                                                                   const std::string& assetName, AssetType type) {
  // One request class serves three kinds of load, and the Load value selects which one runs.
  return LoadAssetsRequest::Start(LoadAssetsRequest::Load::WithSubAssets, projectName, bundleName, assetName, type);
}

std::shared_ptr<LoadAssetsRequest> AssetBundleManager::LoadAllAssetsAsync(const std::string& projectName, const std::string& bundleName) {
  // The asset name is left empty because the whole bundle is wanted; the synchronous counterpart
  // goes through the typed overload instead of a kind of its own.
  return LoadAssetsRequest::Start(LoadAssetsRequest::Load::All, projectName, bundleName, "", AssetType::Any);
}

std::shared_ptr<LoadAssetsRequest> AssetBundleManager::LoadAllAssetsAsync(const std::string& projectName, const std::string& bundleName,
                                                                          AssetType type) {
  // The type matters for this kind, while the untyped overload passes Any along with Load::All.
  return LoadAssetsRequest::Start(LoadAssetsRequest::Load::AllOfType, projectName, bundleName, "", type);
}

}  // namespace OrvoABManager
