// The UI event system: turns pointer input into UI events for the objects under the pointer.
//
// One pointer (mouse-like). Input comes in as calls (from the Pointer helpers, the presenters
// or the command line) and is handled at once:
//  - move: the front-most object under the pointer becomes the hovered one; exit goes to the
//    objects left (from the old one up to the ancestor both share), enter to the new ones; while
//    pressed, moving past the drag threshold begins a drag (and the press loses its click), then
//    every move drags;
//  - press: down goes to the nearest handler up from the object hit (or, with none, the nearest
//    click handler becomes the pressed object), the drag handler gets initialize-potential-drag;
//    presses of the same object within the click interval count up the click count;
//  - release: up goes to the pressed object; click too if the release is over the same click
//    handler and the press is still eligible; otherwise drop goes to the object under the
//    pointer if a drag was running; end drag ends it;
//  - scroll: to the nearest scroll handler up from the object hit.
// The selected object receives select and deselect, update-selected once per frame, and the
// navigation events (move, submit, cancel).
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/ui/event_data.h"

namespace tilehaven {

class SceneObject;

class EventSystem : public Component {
 public:
  std::string typeName() const override { return "EventSystem"; }

  // The first active and enabled event system, or none.
  static EventSystem* current();
  // The current one, made on a new object "EventSystem" when there is none.
  static EventSystem& EnsureCurrent();

  int pixelDragThreshold = 10;
  double multiClickInterval = 0.3;  // seconds between presses that count as one multi-click

  // Every element under a screen point, front-most first, over all active hit testers.
  std::vector<RaycastResult> RaycastAll(Vector2 screenPoint) const;
  // The first object under a point (after layout), or none.
  SceneObject* ObjectUnder(Vector2 screenPoint) const;

  SceneObject* currentSelectedObject() const { return selected_.get(); }
  // Sends deselect to the old selection and select to the new one (none clears it).
  void SetSelectedObject(SceneObject* object);

  void PointerMove(Vector2 position);
  // Misuse (a press while pressed) throws std::logic_error.
  void PointerPress(Vector2 position, PointerButton button = PointerButton::Left);
  void PointerRelease(Vector2 position);
  void PointerScroll(Vector2 position, Vector2 delta);
  bool pointerPressed() const { return pressed_; }
  const PointerEventData& pointerData() const { return pointer_; }

  // Navigation to the selected object; true when a handler took it.
  bool SendSubmit();
  bool SendCancel();
  bool SendMove(MoveDirection direction);

 protected:
  void Update() override;

 private:
  void UpdateHover(SceneObject* target);
  void UpdateDrag();
  void ExitAll();
  void Hit(Vector2 position);

  PointerEventData pointer_;
  bool pressed_ = false;
  Handle<SceneObject> selected_;
};

}  // namespace tilehaven
