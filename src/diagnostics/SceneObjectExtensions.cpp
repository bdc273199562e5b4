// Layers down the hierarchy.
#include "diagnostics/SceneObjectExtensions.h"

#include "platform/scene_object.h"

namespace {

// Sets a layer on an object, then walks its children depth first. A child inactive in the
// hierarchy ends its branch there, so nothing beneath it is visited.
void SetActiveDescendants(tilehaven::Transform& parent, int layer) {
  for (tilehaven::Transform* child : parent.children()) {
    tilehaven::SceneObject& object = child->sceneObject();
    if (!object.activeInHierarchy()) continue;
    object.SetLayer(layer);
    SetActiveDescendants(*child, layer);
  }
}

}  // namespace

void SceneObjectExtensions::SetLayer(tilehaven::SceneObject& sceneObject, int layer) {
  // The root takes the layer even when it is inactive; only descendants are tested.
  sceneObject.SetLayer(layer);
  SetActiveDescendants(sceneObject.transform(), layer);
}
