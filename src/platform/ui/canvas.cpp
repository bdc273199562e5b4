// Canvas roots, sorting and the layout pass over all canvases.
#include "platform/ui/canvas.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/ui/layout_rebuilder.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {
namespace {

// Answers which canvas an object or a canvas belongs to by climbing the transform parents, and
// runs the layout pass from the root canvases. The climb used for canvases starts at the parent,
// so a canvas never finds itself, while Of starts at the object's own transform. Both pass over
// disabled canvases, so disabling a canvas hands its subtree to the next enabled one above.
// Nothing is cached; each call walks the hierarchy again.
Canvas* EnabledCanvasAbove(const Transform& at) {
  for (const Transform* parent = at.parent(); parent != nullptr; parent = parent->parent()) {
    Canvas* canvas = parent->sceneObject().GetComponent<Canvas>();
    if (canvas != nullptr && canvas->enabled()) return canvas;
  }
  return nullptr;
}

}  // namespace

bool Canvas::isRootCanvas() const { return EnabledCanvasAbove(transform()) == nullptr; }

Canvas& Canvas::rootCanvas() {
  Canvas* root = this;
  while (Canvas* above = EnabledCanvasAbove(root->transform())) root = above;
  return *root;
}

Canvas& Canvas::sortingCanvas() {
  Canvas* at = this;
  while (!at->overrideSorting) {
    Canvas* above = EnabledCanvasAbove(at->transform());
    // A root ends the climb even without overrideSorting, so the loop always has a result.
    if (above == nullptr) break;
    at = above;
  }
  return *at;
}

Canvas* Canvas::Of(const SceneObject& object) {
  for (const Transform* at = &object.transform(); at != nullptr; at = at->parent()) {
    Canvas* canvas = at->sceneObject().GetComponent<Canvas>();
    if (canvas != nullptr && canvas->enabled()) return canvas;
  }
  return nullptr;
}

std::vector<Canvas*> Canvas::ActiveRootCanvases() {
  std::vector<Canvas*> roots;
  for (SceneObject* object : Engine::Current().objects()) {
    Canvas* canvas = object->GetComponent<Canvas>();
    // isRootCanvas looks only at what is above, so a disabled canvas can pass it too; the active
    // and enabled test keeps those out.
    if (canvas != nullptr && canvas->isActiveAndEnabled() && canvas->isRootCanvas()) roots.push_back(canvas);
  }
  // Creation order is kept among equal orders, so a later canvas stays in front.
  std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return roots;
}

void Canvas::ForceUpdateCanvases() {
  for (Canvas* canvas : ActiveRootCanvases()) LayoutRebuilder::Rebuild(canvas->transform());
}

}  // namespace tilehaven
