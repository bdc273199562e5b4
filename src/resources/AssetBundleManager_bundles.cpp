// Bundle loading and dependencies: the open bundles of each project and its manifest bundle.
#include <filesystem>

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/bundle_format.h"
#include "platform/bundle/manifest_asset.h"
#include "platform/process_reset.h"
#include "platform/services/console_log.h"
#include "resources/AssetBundleManager.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/bundle_dependencies.h"
#include "resources/bundle_naming.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/requests/LoadAllAssetBundlesRequest.h"
#include "resources/requests/LoadAssetBundleRequest.h"

namespace OrvoABManager {

using tilehaven::AssetBundle;
using tilehaven::ConsoleLog;

// Opens bundle files by project and id, together with the bundles they depend on, and keeps them
// registered until they are unloaded. A load lower-cases the name, looks in `assetBundles`, asks
// the project's manifest for dependencies, then opens and registers whatever is not yet open. The
// manifest bundle lives in a single slot of its own, so asking about another project closes the
// previous manifest. The suffix from the project's description links the two naming schemes: ids
// carry none, while file names and manifest entries do.
std::map<std::string, AssetBundleManager::BundleMap> AssetBundleManager::assetBundles;
std::map<std::string, std::string> AssetBundleManager::suffixs;
std::shared_ptr<AssetBundle> AssetBundleManager::dependenceBundle;
// Names the project whose manifest was last asked for; it says something about the slot only while
// `dependenceBundle` is set.
std::string AssetBundleManager::dependenceProjectName;

namespace {

// The platform's reset closes the bundles themselves.
const bool registered = (tilehaven::RegisterProcessReset([] {
                           // The four statics are dropped together and without Unload, so that no
                           // entry outlives the bundle it refers to.
                           AssetBundleManager::assetBundles.clear();
                           AssetBundleManager::suffixs.clear();
                           AssetBundleManager::dependenceBundle = nullptr;
                           AssetBundleManager::dependenceProjectName.clear();
                         }),
                         true);

bool Exists(const std::string& path) {
  std::error_code error;
  // The error_code overload does not throw; a path that cannot be examined counts as missing.
  return std::filesystem::exists(path, error);
}

// Names become path components below the project's directory; anything else is refused.
bool SafeOrLogged(const std::string& name, const std::string& what) {
  if (OrvoABTools::IsSafePathComponent(name)) return true;
  ConsoleLog::Error("refusing the " + what + " \"" + name + "\": it is not one safe file name");
  return false;
}

// The manifest asset of the open manifest bundle, or none with a warning.
std::shared_ptr<tilehaven::AssetBundleManifest> OpenManifest(const std::string& projectName, const std::string& bundleId) {
  auto& bundle = AssetBundleManager::dependenceBundle;
  // The path serves only the warning text. The manifest bundle's file is named after the current
  // platform and has no suffix.
  std::string path = AssetBundleManager::GetAssetBundlePath(projectName, OrvoABTools::GetCurrentPlatformName());
  std::shared_ptr<tilehaven::AssetBundleManifest> manifest =
      bundle ? bundle->LoadAsset<tilehaven::AssetBundleManifest>(tilehaven::bundle_format::kManifestAssetName) : nullptr;
  // Reached both when the manifest bundle did not open and when it holds no manifest asset; the
  // caller then carries on with no dependencies.
  if (!manifest) {
    ConsoleLog::Warning("no bundle manifest in " + path + ": the bundle " + bundleId + " of " + projectName +
                        " is loaded without its dependencies");
  }
  return manifest;
}

}  // namespace

std::string AssetBundleManager::GetAssetBundleSuffix(const std::string& projectName) {
  (void)registered;
  if (auto cached = suffixs.find(projectName); cached != suffixs.end()) return cached->second;
  std::string path = OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info);
  // The empty answer is not cached, so a description that appears later is still picked up.
  if (!Exists(path)) return "";
  tilehaven::Result<ProjectBuildInfo> info = ProjectBuildInfo::FromFile(path);
  if (!info) {
    // Not cached, so a repaired description is read next time.
    ConsoleLog::Error("cannot read the bundle suffix of " + projectName + ": " + info.error());
    return "";
  }
  // An empty suffix read from a valid description is cached like any other.
  return suffixs[projectName] = info.value().suffix;
}

std::string AssetBundleManager::GetAssetBundlePath(const std::string& projectName, const std::string& bundleName,
                                                   const std::string& suffix) {
  // With the id "game_ui" and a suffix ".ab" the file is "game_ui.ab"; without a suffix argument
  // the bare name is used, as for the manifest bundle.
  return OrvoABTools::LocalResPath(projectName, bundleName + suffix);
}

BundleDependences ResolveBundleDependences(const std::string& projectName, const std::string& bundleId) {
  (void)registered;
  if (!SafeOrLogged(projectName, "project name")) return {};
  auto& slot = AssetBundleManager::dependenceBundle;
  if (AssetBundleManager::dependenceProjectName != projectName && slot) {
    // Unloading with true also discards the manifest asset loaded from the old bundle, so the new
    // project has to load its own.
    slot->Unload(true);
    slot = nullptr;
  }
  if (!slot) {
    // The path overload opens the file without registering it, which keeps the manifest out of
    // `assetBundles` and out of the reach of UnLoadAllAssetBundles.
    slot = AssetBundleManager::LoadAssetBundle(AssetBundleManager::GetAssetBundlePath(projectName, OrvoABTools::GetCurrentPlatformName()));
    // Set even when the opening failed; the slot is then still null, so the next call tries again.
    AssetBundleManager::dependenceProjectName = projectName;
  }
  std::shared_ptr<tilehaven::AssetBundleManifest> manifest = OpenManifest(projectName, bundleId);
  if (!manifest) return {};
  BundleDependences dependences;
  std::string suffix = AssetBundleManager::GetAssetBundleSuffix(projectName);
  // The manifest is asked by file name, and its answers are turned back into ids: "game_ui" is
  // looked up as "game_ui.ab", and an answer "game_common.ab" becomes "game_common".
  for (const std::string& fileName : manifest->GetAllDependencies(bundleId + suffix)) {
    // Manifest names are checked when the manifest loads, but dropping the extension can still
    // leave "", "." or "..": the id is what becomes a file name.
    std::string id = WithoutLastExtension(fileName);
    if (OrvoABTools::IsSafePathComponent(id)) {
      // The id is moved away here, so the `continue` must stay: the refusal message below still
      // reads it.
      dependences.ids.push_back(std::move(id));
      continue;
    }
    std::string message = "refusing the dependency \"" + fileName + "\" of " + bundleId + " in the bundle manifest of " + projectName +
                          ": its bundle id \"" + id + "\" is not one safe file name";
    ConsoleLog::Error(message);
    // Logged first, because the message is then moved into the result, where a caller can report
    // the refusal itself.
    dependences.refused.push_back(std::move(message));
  }
  return dependences;
}

std::vector<std::string> AssetBundleManager::GetAssetBundleDependences(const std::string& projectName, const std::string& bundleName) {
  // Refused names are dropped from this answer; code that needs them calls
  // ResolveBundleDependences directly.
  return ResolveBundleDependences(projectName, bundleName).ids;
}

bool AssetBundleManager::IsLoadedAssetBundle(const std::string& projectName, const std::string& bundleName) {
  // A find instead of operator[] keeps a mere question from adding an empty map for an unknown
  // project.
  auto project = assetBundles.find(projectName);
  return project != assetBundles.end() && project->second.contains(bundleName);
}

std::shared_ptr<AssetBundle> AssetBundleManager::LoadAssetBundle(const std::string& path) {
  if (!Exists(path)) return nullptr;
  std::shared_ptr<AssetBundle> bundle = AssetBundle::LoadFromFile(path);
  if (!bundle) ConsoleLog::Error("AssetBundle " + path + " 加载失败！");
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundleManager::LoadAssetBundle(const std::string& projectName, const std::string& bundleName) {
  std::string bundleId = ToLowerAscii(bundleName);
  // std::map does not move its elements, so this reference stays valid while RegisterAssetBundle
  // adds entries below.
  BundleMap& bundles = assetBundles[projectName];
  // A hit returns before the dependencies are considered, so one that was unloaded since is not
  // reopened by this call.
  if (auto open = bundles.find(bundleId); open != bundles.end()) return open->second;
  if (!SafeOrLogged(projectName, "project name") || !SafeOrLogged(bundleId, "bundle id")) return nullptr;
  // The requested bundle comes first, then its dependencies. If "game_ui" needs "game_common" and
  // "game_fonts" and only "game_common" is open, two files are opened.
  std::vector<std::string> names{bundleId};
  for (std::string& dependency : GetAssetBundleDependences(projectName, bundleId)) names.push_back(std::move(dependency));
  std::string suffix = GetAssetBundleSuffix(projectName);
  for (const std::string& name : names) {
    if (bundles.contains(name)) continue;
    if (std::shared_ptr<AssetBundle> bundle = LoadAssetBundle(GetAssetBundlePath(projectName, name, suffix))) {
      RegisterAssetBundle(projectName, name, bundle);
    }
  }
  // Looked up again because a failed opening does not stop the loop: the result can be null while
  // dependencies opened on the way stay registered.
  auto open = bundles.find(bundleId);
  return open == bundles.end() ? nullptr : open->second;
}

std::shared_ptr<tilehaven::BundleOpenRequest> AssetBundleManager::LoadAssetBundleAsync(const std::string& path) {
  if (!Exists(path)) return nullptr;
  std::shared_ptr<tilehaven::BundleOpenRequest> request = AssetBundle::LoadFromFileAsync(path);
  // Unlike the synchronous load, a failed opening is not turned into null; the caller receives the
  // request and must check its error.
  if (!request->error().empty()) ConsoleLog::Error("AssetBundle " + path + " 加载失败！");
  return request;
}

std::shared_ptr<LoadAssetBundleRequest> AssetBundleManager::LoadAssetBundleAsync(const std::string& projectName,
                                                                                 const std::string& bundleName) {
  // The key uses the name as given, so "Game_UI" and "game_ui" do not share a request. The lambda
  // captures by reference and must not be kept beyond this call.
  return ExecuteOnlyOnceAtATime<LoadAssetBundleRequest>("LoadAssetBundleAsync:" + projectName + bundleName,
                                                        [&] { return LoadAssetBundleRequest::Start(projectName, bundleName); });
}

std::shared_ptr<LoadAllAssetBundlesRequest> AssetBundleManager::LoadAllAssetBundles(const std::string& projectName) {
  return ExecuteOnlyOnceAtATime<LoadAllAssetBundlesRequest>("LoadAllAssetBundles:" + projectName,
                                                            [&] { return LoadAllAssetBundlesRequest::Start(projectName); });
}

void AssetBundleManager::UnLoadAssetBundle(const std::string& projectName, const std::string& bundleName) {
  auto project = assetBundles.find(projectName);
  if (project == assetBundles.end()) return;
  auto open = project->second.find(bundleName);
  if (open == project->second.end()) return;
  // The copy keeps the bundle alive once its entry is erased, and the entry goes first so that the
  // map never lists an unloaded bundle.
  std::shared_ptr<AssetBundle> bundle = open->second;
  project->second.erase(open);
  bundle->Unload(true);
}

void AssetBundleManager::UnLoadAllAssetBundles(const std::string& projectName, bool unloadAllLoadedObjects) {
  auto project = assetBundles.find(projectName);
  if (project == assetBundles.end()) return;
  // Only the contents are taken out; the project's entry stays, so references to its inner map
  // remain valid.
  BundleMap bundles = std::exchange(project->second, {});
  for (const auto& [id, bundle] : bundles) bundle->Unload(unloadAllLoadedObjects);
}

std::shared_ptr<AssetBundle> AssetBundleManager::RegisterAssetBundle(const std::string& projectName, const std::string& bundleId,
                                                                     const std::shared_ptr<AssetBundle>& bundle) {
  BundleMap& bundles = assetBundles[projectName];
  // emplace leaves an existing entry untouched. `bundle` must not be null: it is called through
  // when the id is taken, and would be stored as an open bundle otherwise.
  auto [at, added] = bundles.emplace(bundleId, bundle);
  // A different bundle of the same id was registered meanwhile (its file was replaced between
  // the two openings): the registered one stays, and the newcomer is closed so it does not
  // linger open and unlisted.
  if (!added && at->second != bundle) bundle->Unload(false);
  return at->second;
}

}  // namespace OrvoABManager
