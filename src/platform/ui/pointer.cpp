// Pointer input injection through the current event system.
#include "platform/ui/pointer.h"

#include <algorithm>
#include <stdexcept>

#include "platform/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven {

// Turns pointer actions into calls on the current event system, which is fetched anew for each
// action. The overloads taking an object first resolve it to a screen point with CenterOf and then
// use the overloads taking a position, so an object without a rect transform throws before any
// press is sent.
void Pointer::Move(Vector2 position) { EventSystem::EnsureCurrent().PointerMove(position); }

void Pointer::Press(Vector2 position, PointerButton button) { EventSystem::EnsureCurrent().PointerPress(position, button); }

void Pointer::Release(Vector2 position) { EventSystem::EnsureCurrent().PointerRelease(position); }

void Pointer::Release() {
  EventSystem& system = EventSystem::EnsureCurrent();
  // Reuses the position the event system last recorded, so a release needs no point of its own.
  system.PointerRelease(system.pointerData().position);
}

void Pointer::Click(Vector2 position, PointerButton button) {
  EventSystem& system = EventSystem::EnsureCurrent();
  system.PointerPress(position, button);
  system.PointerRelease(position);
}

void Pointer::Press(const SceneObject& object, PointerButton button) { Press(CenterOf(object), button); }

void Pointer::Click(const SceneObject& object, PointerButton button) { Click(CenterOf(object), button); }

void Pointer::Drag(Vector2 from, Vector2 to, int steps) {
  EventSystem& system = EventSystem::EnsureCurrent();
  // Zero or negative counts become 1, which keeps the division below valid and guarantees one
  // move.
  steps = std::max(steps, 1);
  system.PointerPress(from, PointerButton::Left);
  for (int i = 1; i <= steps; ++i) {
    // Starts at 1/steps, since the press already happened at t = 0: four steps from x = 0 to 100
    // move to 25, 50, 75 and 100.
    float t = static_cast<float>(i) / static_cast<float>(steps);
    system.PointerMove(from + (to - from) * t);
  }
  system.PointerRelease(to);
}

void Pointer::Scroll(Vector2 position, Vector2 delta) { EventSystem::EnsureCurrent().PointerScroll(position, delta); }

Vector2 Pointer::CenterOf(const SceneObject& object) {
  const RectTransform* rect = object.GetComponent<RectTransform>();
  if (rect == nullptr) throw std::invalid_argument("\"" + object.transform().path() + "\" has no RectTransform to point at");
  // Must come before the rectangle is read, or pending layout changes would be missing from the
  // centre.
  Canvas::ForceUpdateCanvases();
  return rect->screenRect().center();
}

}  // namespace tilehaven
