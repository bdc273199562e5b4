// Collecting the back-to-front drawing order of all active canvases.
#include "platform/ui/draw_order.h"

#include <algorithm>

#include "platform/scene_object.h"
#include "platform/ui/canvas.h"

namespace tilehaven {
namespace {

// Flattens the canvas hierarchies into one list, back to front. Visit walks each root depth first
// and files every active object into a layer, opening a new layer at each canvas that overrides
// sorting. The layers are then sorted and joined, and depth is numbered across the result.
struct Layer {
  int sortingOrder = 0;
  std::vector<DrawnElement> elements;
};

void Visit(SceneObject& object, Canvas& drawnIn, std::size_t layer, std::vector<Layer>& layers) {
  if (!object.activeSelf()) return;
  Canvas* canvas = &drawnIn;
  if (Canvas* own = object.GetComponent<Canvas>(); own != nullptr && own->enabled() && own != &drawnIn) {
    canvas = own;
    if (own->overrideSorting) {
      layers.push_back({own->sortingOrder, {}});
      // Layers are named by index because push_back may move them. The index is passed by value,
      // so siblings of this canvas stay in the outer layer.
      layer = layers.size() - 1;
    }
  }
  layers[layer].elements.push_back({&object, canvas, layers[layer].sortingOrder, 0});
  for (Transform* child : object.transform().children()) Visit(child->sceneObject(), *canvas, layer, layers);
}

}  // namespace

std::vector<DrawnElement> CollectDrawOrder() {
  std::vector<Layer> layers;
  for (Canvas* root : Canvas::ActiveRootCanvases()) {
    layers.push_back({root->sortingOrder, {}});
    Visit(root->sceneObject(), *root, layers.size() - 1, layers);
  }
  // A nested layer is pushed after its root's, so at equal orders it is drawn over it.
  std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.sortingOrder < b.sortingOrder; });
  std::vector<DrawnElement> order;
  for (Layer& layer : layers) {
    for (DrawnElement& element : layer.elements) {
      element.depth = static_cast<int>(order.size());
      order.push_back(element);
    }
  }
  return order;
}

}  // namespace tilehaven
