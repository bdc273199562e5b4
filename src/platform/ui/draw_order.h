// The order in which UI elements are drawn, back to front; hits are tested in reverse.
//
// Root canvases come in sorting order (a later canvas in front among equal orders). Inside a
// canvas, objects are drawn in hierarchy order: a parent before its children, a later sibling
// after (over) an earlier one. A nested canvas that overrides sorting is drawn as a layer of its
// own at its sorting order.
#pragma once

#include <vector>

namespace tilehaven {

class Canvas;
class SceneObject;

struct DrawnElement {
  SceneObject* object = nullptr;
  Canvas* canvas = nullptr;  // the canvas it is drawn in
  int sortingOrder = 0;      // the sorting order it is drawn at
  int depth = 0;             // position in the drawing order; greater is in front
};

// Every object active in the hierarchy under the active root canvases, back to front.
std::vector<DrawnElement> CollectDrawOrder();

}  // namespace tilehaven
