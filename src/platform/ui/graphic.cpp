// Graphic base: its rect transform, its canvas and the rectangle hit test.
#include "platform/ui/graphic.h"

#include "platform/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {

RectTransform* Graphic::rectTransform() const { return sceneObject().GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const { return Canvas::Of(sceneObject()); }

bool Graphic::HitTest(Vector2 screenPoint) const {
  RectTransform* rect = rectTransform();
  return rect != nullptr && rect->screenRect().Contains(screenPoint);
}

}  // namespace tilehaven
