// Offers the scenes of open bundles to the engine's SceneManager.
#pragma once

namespace tilehaven {

// Installs, once per engine, the scene source that finds a scene by name in the open bundles
// (in the order they were opened). Called when a bundle opens; does nothing without an engine.
void OfferBundleScenes();

}  // namespace tilehaven
