// The records UI events carry: the base record, the pointer record and the navigation record.
//
// Objects are held by weak handles: a record may outlive the objects it names (a pressed
// button destroyed before the release), and then the handle reports nothing.
#pragma once

#include <vector>

#include "platform/handle.h"
#include "platform/vector3.h"

namespace tilehaven {

class SceneObject;
class HitTester;

// One element under a point, as the hit testers report it.
struct RaycastResult {
  Handle<SceneObject> sceneObject;
  HitTester* module = nullptr;
  Vector2 screenPosition{};
  int sortingOrder = 0;  // the sorting order of the canvas it is drawn in
  int depth = 0;         // drawing order within that canvas; greater is in front
  int index = 0;         // position in the front-most-first list
  bool isValid() const { return sceneObject.alive(); }
};

struct BaseEventData {
  virtual ~BaseEventData() = default;
  Handle<SceneObject> selectedObject;
  bool used = false;
  void Use() { used = true; }
};

enum class PointerButton : int { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData : BaseEventData {
  int pointerId = -1;
  Vector2 position{};
  Vector2 pressPosition{};
  Vector2 delta{};
  Vector2 scrollDelta{};
  PointerButton button = PointerButton::Left;
  // What is under the pointer now, and what was under it when it went down.
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  Handle<SceneObject> pointerEnter;          // the object the pointer is over (it got the enter)
  Handle<SceneObject> pointerPress;          // the object that handled the press (down, or click)
  Handle<SceneObject> rawPointerPress;       // the object hit at the press, handler or not
  Handle<SceneObject> lastPress;             // the previous press, for click counting
  Handle<SceneObject> pointerDrag;           // the object that receives drag events
  std::vector<Handle<SceneObject>> hovered;  // every object that got an enter and no exit yet
  int clickCount = 0;
  double clickTime = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;

  // The object hit now, or none.
  SceneObject* currentHit() const { return pointerCurrentRaycast.sceneObject.get(); }
  bool IsPointerMoving() const { return delta.x != 0 || delta.y != 0; }
  bool IsScrolling() const { return scrollDelta.x != 0 || scrollDelta.y != 0; }
};

enum class MoveDirection : int { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

struct AxisEventData : BaseEventData {
  Vector2 moveVector{};
  MoveDirection moveDir = MoveDirection::None;
};

}  // namespace tilehaven
