// Graphics: the drawn UI elements (texts, images) and what pointer hits are tested against.
#pragma once

#include "platform/component.h"
#include "platform/ui/geometry.h"
#include "platform/vector3.h"

namespace tilehaven {

class Canvas;
class RectTransform;

class Graphic : public Component {
 public:
  Color color;
  // False: the pointer passes through this graphic to whatever lies behind it.
  bool raycastTarget = true;

  RectTransform* rectTransform() const;
  Canvas* canvas() const;
  // Whether a screen point inside the rectangle hits; shapes other than the rectangle override it.
  virtual bool HitTest(Vector2 screenPoint) const;
};

}  // namespace tilehaven
