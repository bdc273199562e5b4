// SceneObjectExtensions: setting the layer of a scene object and of what is shown beneath it.
#pragma once

namespace tilehaven {
class SceneObject;
}

class SceneObjectExtensions {
 public:
  // The object's layer, and that of every descendant active in the hierarchy; an inactive
  // child keeps its layer, and so does everything beneath it.
  static void SetLayer(tilehaven::SceneObject& sceneObject, int layer);
};
