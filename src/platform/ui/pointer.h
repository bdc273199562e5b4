// Pointer input injection, for tests and the command line: press, release, move, click, drag
// and scroll at a screen point or on an object (the centre of its rectangle).
//
// Everything goes through the current event system (made when there is none), after the layout
// of the canvases is brought up to date, exactly as a person's pointer would: a click on an
// object reaches whatever is front-most at its centre.
#pragma once

#include "platform/ui/event_data.h"
#include "platform/vector3.h"

namespace tilehaven {

class SceneObject;

class Pointer {
 public:
  static void Move(Vector2 position);
  static void Press(Vector2 position, PointerButton button = PointerButton::Left);
  static void Release(Vector2 position);
  // Releases where the pointer is.
  static void Release();
  static void Click(Vector2 position, PointerButton button = PointerButton::Left);
  static void Press(const SceneObject& object, PointerButton button = PointerButton::Left);
  static void Click(const SceneObject& object, PointerButton button = PointerButton::Left);
  // Press at `from`, move in `steps` equal steps to `to`, release there.
  static void Drag(Vector2 from, Vector2 to, int steps = 4);
  static void Scroll(Vector2 position, Vector2 delta);

  // The centre of an object's screen rectangle; misuse (no rect transform) throws
  // std::invalid_argument naming the object.
  static Vector2 CenterOf(const SceneObject& object);
};

}  // namespace tilehaven
