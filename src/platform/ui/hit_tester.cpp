// Hit testing of graphics under a screen point.
#include "platform/ui/hit_tester.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"
#include "platform/ui/modal_window.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {
namespace {

// Climbs from the object itself upwards, so a mask also clips graphics on its own object. The
// point must lie in the rectangle of each active mask on the way; a mask without a rect transform
// does not clip.
bool InsideMasks(const SceneObject& object, Vector2 point) {
  for (const Transform* at = &object.transform(); at != nullptr; at = at->parent()) {
    const SceneObject& holder = at->sceneObject();
    const RectMask* mask = holder.GetComponent<RectMask>();
    if (mask == nullptr || !mask->isActiveAndEnabled()) continue;
    const RectTransform* rect = holder.GetComponent<RectTransform>();
    if (rect != nullptr && !rect->screenRect().Contains(point)) return false;
  }
  return true;
}

bool IsHit(const SceneObject& object, Vector2 point) {
  bool graphicHit = false;
  for (Graphic* graphic : object.GetComponents<Graphic>()) {
    if (graphic->isActiveAndEnabled() && graphic->raycastTarget && graphic->HitTest(point)) graphicHit = true;
  }
  return graphicHit && CanvasGroup::EffectOn(object).blocksRaycasts && InsideMasks(object, point);
}

}  // namespace

HitTester* HitTester::For(const SceneObject& object) {
  for (const Transform* at = &object.transform(); at != nullptr; at = at->parent()) {
    const SceneObject& holder = at->sceneObject();
    const Canvas* canvas = holder.GetComponent<Canvas>();
    if (canvas == nullptr || !canvas->enabled()) continue;
    // The tester is returned even when it is disabled. It then still owns its graphics, and as its
    // Raycast returns at once, no outer tester reports them.
    if (HitTester* tester = holder.GetComponent<HitTester>()) return tester;
  }
  return nullptr;
}

void HitTester::Raycast(Vector2 screenPoint, const std::vector<DrawnElement>& drawOrder, std::vector<RaycastResult>& results) {
  if (!isActiveAndEnabled()) return;
  // The drawing order runs from back to front, so reading it backwards gives the front-most hit
  // first.
  for (auto it = drawOrder.rbegin(); it != drawOrder.rend(); ++it) {
    SceneObject& object = *it->object;
    // Taking only objects whose For is this tester keeps an element under nested canvases from
    // being reported twice.
    if (object.destroyed() || For(object) != this || !IsHit(object, screenPoint)) continue;
    RaycastResult result;
    result.sceneObject = object.handle();
    result.module = this;
    result.screenPosition = screenPoint;
    result.sortingOrder = it->sortingOrder;
    result.depth = it->depth;
    results.push_back(result);
  }
}

void HitTester::Raycast(Vector2 screenPoint, std::vector<RaycastResult>& results) { Raycast(screenPoint, CollectDrawOrder(), results); }

std::vector<RaycastResult> RaycastAllHitTesters(Vector2 screenPoint, const std::vector<DrawnElement>& drawOrder) {
  std::vector<RaycastResult> results;
  for (SceneObject* object : Engine::Current().objects()) {
    for (HitTester* tester : object->GetComponents<HitTester>()) tester->Raycast(screenPoint, drawOrder, results);
  }
  // Each tester appended its own run of hits, so sorting by depth merges them. Being stable, the
  // sort leaves hits of equal depth in the order they were found.
  std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) { return a.depth > b.depth; });
  KeepHitsInsideTheModalWindow(drawOrder, results);
  // Numbered after the modal window filter, so the indexes run from 0 without gaps.
  for (std::size_t i = 0; i < results.size(); ++i) results[i].index = static_cast<int>(i);
  return results;
}

}  // namespace tilehaven
