// The scene source over open bundles.
#include "platform/bundle/bundle_scene_source.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/bundle/asset_bundle.h"
#include "platform/bundle/tree_assets.h"
#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/scene_manager.h"

namespace tilehaven {
namespace {

// Source ids are unique across engines, so a stale id never matches the next engine's sources.
std::uint64_t installedSource = 0;

const bool registered = (RegisterProcessReset([] { installedSource = 0; }), true);

std::optional<SceneManager::Builder> FindScene(const std::string& name) {
  for (const auto& bundle : AssetBundle::GetAllLoadedAssetBundles()) {
    const auto names = bundle->GetAllSceneNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    // Looked up when a load asks for the scene, so only bundles open at that moment offer it.
    if (std::shared_ptr<SceneAsset> scene = bundle->LoadAsset<SceneAsset>(name)) {
      return SceneManager::Builder([scene] { scene->Build(); });
    }
  }
  return std::nullopt;
}

}  // namespace

void OfferBundleScenes() {
  (void)registered;
  if (!Engine::exists()) return;
  SceneManager& scenes = Engine::Current().scenes();
  if (installedSource != 0 && scenes.HasSource(installedSource)) return;
  installedSource = scenes.AddSource(FindScene);
}

}  // namespace tilehaven
