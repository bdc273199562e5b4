// Pointer processing, hover tracking, selection and navigation of the UI event system.
#include "platform/ui/event_system.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/engine.h"
#include "platform/scene_object.h"
#include "platform/services/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_delivery.h"
#include "platform/ui/hit_tester.h"

namespace tilehaven {
namespace {

// Turns pointer calls into events, using one pointer record, a pressed flag and one selection.
// Press, release and scroll each run PointerMove first, so layout, hit, hover and drag are up to
// date before their own events go out. PointerPress stores the press and drag targets that
// UpdateDrag and PointerRelease later use, and a release must come before the next press. Targets
// are kept as weak handles, since handlers may destroy objects between calls. Navigation events go
// to the selection, wherever the pointer is.
double Now() { return Engine::Current().time().realtimeSinceStartup; }

bool Contains(const std::vector<Handle<SceneObject>>& list, const SceneObject* object) {
  return std::any_of(list.begin(), list.end(), [object](const Handle<SceneObject>& h) { return h.get() == object; });
}

// The nearest object that is both `a` or above it and `b` or above it.
SceneObject* CommonRoot(SceneObject* a, SceneObject* b) {
  if (a == nullptr || b == nullptr) return nullptr;
  for (Transform* left = &a->transform(); left != nullptr; left = left->parent()) {
    if (b->transform().IsChildOf(*left)) return &left->sceneObject();
  }
  // Objects in separate hierarchies share no ancestor; the loops in UpdateHover then run up to the
  // top on both sides.
  return nullptr;
}

}  // namespace

EventSystem* EventSystem::current() {
  for (SceneObject* object : Engine::Current().objects()) {
    for (EventSystem* system : object->GetComponents<EventSystem>()) {
      if (system->isActiveAndEnabled()) return system;
    }
  }
  return nullptr;
}

EventSystem& EventSystem::EnsureCurrent() {
  if (EventSystem* existing = current()) return *existing;
  return SceneObject::Create("EventSystem").AddComponent<EventSystem>();
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPoint) const {
  // Uses the layout as it stands; ObjectUnder and Hit update the layout before calling this.
  return RaycastAllHitTesters(screenPoint, CollectDrawOrder());
}

SceneObject* EventSystem::ObjectUnder(Vector2 screenPoint) const {
  Canvas::ForceUpdateCanvases();
  std::vector<RaycastResult> hits = RaycastAll(screenPoint);
  return hits.empty() ? nullptr : hits.front().sceneObject.get();
}

void EventSystem::SetSelectedObject(SceneObject* object) {
  if (object == selected_.get()) return;
  BaseEventData data;
  if (SceneObject* old = selected_.get()) {
    data.selectedObject = old->handle();
    // The old object is still the current selection while its Deselect handlers run.
    EventDelivery::Execute(*old, data, EventKind::Deselect);
  }
  // Stored before Select is sent, so those handlers already see the new selection.
  selected_ = object != nullptr ? object->handle() : Handle<SceneObject>();
  if (object != nullptr) {
    data.selectedObject = selected_;
    EventDelivery::Execute(*object, data, EventKind::Select);
  }
}

void EventSystem::Hit(Vector2 position) {
  Canvas::ForceUpdateCanvases();
  // Must come before position is overwritten: going from (10, 10) to (13, 14) gives a delta of (3,
  // 4).
  pointer_.delta = position - pointer_.position;
  pointer_.position = position;
  std::vector<RaycastResult> hits = RaycastAll(position);
  pointer_.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
  pointer_.selectedObject = selected_;
}

void EventSystem::ExitAll() {
  // The list is emptied before any handler runs, so a handler that moves the pointer again cannot
  // send the same exits twice or change the list being walked.
  std::vector<Handle<SceneObject>> hovered = std::exchange(pointer_.hovered, {});
  for (const Handle<SceneObject>& handle : hovered) {
    if (SceneObject* object = handle.get()) EventDelivery::Execute(*object, pointer_, EventKind::PointerExit);
  }
}

void EventSystem::UpdateHover(SceneObject* target) {
  SceneObject* previous = pointer_.pointerEnter.get();
  // A null previous object may have been destroyed while hovered. Its ancestors can still be in
  // the hovered list, so they get their exits here before the new path is entered from scratch.
  if (target == nullptr || previous == nullptr) {
    ExitAll();
    pointer_.pointerEnter = Handle<SceneObject>();
    if (target == nullptr) return;
  }
  if (previous == target) return;
  SceneObject* common = CommonRoot(previous, target);
  // Moving from an icon in button A to button B on the same panel exits the icon and A, then
  // enters B; the panel is the common ancestor and gets neither event.
  for (Transform* at = previous != nullptr ? &previous->transform() : nullptr; at != nullptr; at = at->parent()) {
    SceneObject& object = at->sceneObject();
    if (&object == common) break;
    EventDelivery::Execute(object, pointer_, EventKind::PointerExit);
    std::erase_if(pointer_.hovered, [&object](const Handle<SceneObject>& h) { return h.get() == &object; });
  }
  pointer_.pointerEnter = target->handle();
  for (Transform* at = &target->transform(); at != nullptr; at = at->parent()) {
    SceneObject& object = at->sceneObject();
    if (&object == common) break;
    EventDelivery::Execute(object, pointer_, EventKind::PointerEnter);
    if (!Contains(pointer_.hovered, &object)) pointer_.hovered.push_back(object.handle());
  }
}

void EventSystem::UpdateDrag() {
  SceneObject* drag = pointer_.pointerDrag.get();
  if (!pressed_ || drag == nullptr) return;
  if (!pointer_.dragging) {
    Vector2 moved = pointer_.position - pointer_.pressPosition;
    float threshold = static_cast<float>(pixelDragThreshold);
    // Compares squares, which avoids a square root. With the threshold at 10, a move of (6, 7)
    // gives 85 and waits, while (6, 8) gives 100 and starts the drag. The distance is measured
    // from the press position, so small steps add up.
    if (pointer_.useDragThreshold && moved.x * moved.x + moved.y * moved.y < threshold * threshold) return;
    EventDelivery::Execute(*drag, pointer_, EventKind::BeginDrag);
    // Set after BeginDrag, so its handlers still see dragging as false.
    pointer_.dragging = true;
  }
  // A press that turned into a drag of another object is released, and clicks no more.
  SceneObject* press = pointer_.pointerPress.get();
  // An object that takes both the press and the drag keeps its press, so a release over it can
  // still click after dragging.
  if (press != nullptr && press != drag) {
    EventDelivery::Execute(*press, pointer_, EventKind::PointerUp);
    pointer_.eligibleForClick = false;
    pointer_.pointerPress = Handle<SceneObject>();
    pointer_.rawPointerPress = Handle<SceneObject>();
  }
  if (pointer_.IsPointerMoving()) EventDelivery::Execute(*drag, pointer_, EventKind::Drag);
}

void EventSystem::PointerMove(Vector2 position) {
  Input::PointerMoved(position);
  Hit(position);
  UpdateHover(pointer_.currentHit());
  UpdateDrag();
}

void EventSystem::PointerPress(Vector2 position, PointerButton button) {
  // Thrown before anything changes, so the press in progress stays intact.
  if (pressed_) throw std::logic_error("PointerPress while the pointer is already pressed; release it first");
  // Runs while pressed_ is still false, so this move updates the hover but cannot start a drag.
  PointerMove(position);
  Input::PointerButton(static_cast<int>(button), true, position);
  SceneObject* hit = pointer_.currentHit();
  pressed_ = true;
  pointer_.button = button;
  pointer_.eligibleForClick = true;
  pointer_.delta = {};
  pointer_.dragging = false;
  // Reset before the handlers run, so a PointerDown or InitializePotentialDrag handler can switch
  // the threshold off for this press only.
  pointer_.useDragThreshold = true;
  pointer_.pressPosition = position;
  pointer_.pointerPressRaycast = pointer_.pointerCurrentRaycast;
  // Pressing anything other than the selection (or its handler) deselects it.
  if (EventDelivery::GetEventHandler(hit, EventKind::Select) != selected_.get()) SetSelectedObject(nullptr);
  // The click count is updated further down, so PointerDown handlers still see the count of the
  // previous press.
  SceneObject* pressed = EventDelivery::ExecuteHierarchy(hit, pointer_, EventKind::PointerDown);
  if (pressed == nullptr) pressed = EventDelivery::GetEventHandler(hit, EventKind::PointerClick);
  double now = Now();
  // The time runs from the previous press, not the first: at an interval of 0.3, presses at 1.0,
  // 1.2 and 1.4 seconds count 1, 2 and 3, and one at 1.8 starts again at 1.
  if (pressed != nullptr && pressed == pointer_.lastPress.get() && now - pointer_.clickTime < multiClickInterval) {
    ++pointer_.clickCount;
  } else {
    pointer_.clickCount = 1;
  }
  pointer_.clickTime = now;
  pointer_.pointerPress = pressed != nullptr ? pressed->handle() : Handle<SceneObject>();
  pointer_.lastPress = pointer_.pointerPress;
  pointer_.rawPointerPress = hit != nullptr ? hit->handle() : Handle<SceneObject>();
  // The drag target is looked up by Drag alone; an object that handles only BeginDrag or EndDrag
  // is not chosen.
  SceneObject* drag = EventDelivery::GetEventHandler(hit, EventKind::Drag);
  pointer_.pointerDrag = drag != nullptr ? drag->handle() : Handle<SceneObject>();
  if (drag != nullptr) EventDelivery::Execute(*drag, pointer_, EventKind::InitializePotentialDrag);
}

void EventSystem::PointerRelease(Vector2 position) {
  // A release without a press is ignored, unlike a second press, which throws.
  if (!pressed_) return;
  // Still counts as pressed, so this last move can begin a drag or send a final Drag, and may
  // cancel the click tested below.
  PointerMove(position);
  Input::PointerButton(static_cast<int>(pointer_.button), false, position);
  SceneObject* hit = pointer_.currentHit();
  SceneObject* press = pointer_.pointerPress.get();
  if (press != nullptr) EventDelivery::Execute(*press, pointer_, EventKind::PointerUp);
  // Compares handlers rather than the objects hit, so pressing a button's icon and releasing on
  // its label still clicks the button.
  SceneObject* clickHandler = EventDelivery::GetEventHandler(hit, EventKind::PointerClick);
  SceneObject* drag = pointer_.pointerDrag.get();
  if (press != nullptr && press == clickHandler && pointer_.eligibleForClick) {
    EventDelivery::Execute(*press, pointer_, EventKind::PointerClick);
  } else if (drag != nullptr && pointer_.dragging) {
    // Drop goes out before EndDrag, while pointerDrag still names the dragged object.
    EventDelivery::ExecuteHierarchy(hit, pointer_, EventKind::Drop);
  }
  // Cleared before EndDrag, whose handlers therefore see the pointer as released; dragging and
  // pointerDrag are kept until they have run.
  pressed_ = false;
  pointer_.eligibleForClick = false;
  pointer_.pointerPress = Handle<SceneObject>();
  pointer_.rawPointerPress = Handle<SceneObject>();
  if (drag != nullptr && pointer_.dragging) EventDelivery::Execute(*drag, pointer_, EventKind::EndDrag);
  pointer_.dragging = false;
  pointer_.pointerDrag = Handle<SceneObject>();
}

void EventSystem::PointerScroll(Vector2 position, Vector2 delta) {
  PointerMove(position);
  pointer_.scrollDelta = delta;
  EventDelivery::ExecuteHierarchy(pointer_.currentHit(), pointer_, EventKind::Scroll);
  // Zeroed again so that later events do not report scrolling.
  pointer_.scrollDelta = {};
}

bool EventSystem::SendSubmit() {
  SceneObject* target = selected_.get();
  if (target == nullptr) return false;
  BaseEventData data;
  data.selectedObject = selected_;
  // False means either that nothing is selected or that the selected object has no handler;
  // parents are not tried.
  return EventDelivery::Execute(*target, data, EventKind::Submit);
}

bool EventSystem::SendCancel() {
  SceneObject* target = selected_.get();
  if (target == nullptr) return false;
  BaseEventData data;
  data.selectedObject = selected_;
  return EventDelivery::Execute(*target, data, EventKind::Cancel);
}

bool EventSystem::SendMove(MoveDirection direction) {
  SceneObject* target = selected_.get();
  if (target == nullptr) return false;
  AxisEventData data;
  data.selectedObject = selected_;
  data.moveDir = direction;
  // Indexed by MoveDirection, so the rows follow its order: Left, Up, Right, Down, None. Up is 1
  // and gives (0, 1).
  static constexpr Vector2 kVectors[] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}, {0, 0}};
  data.moveVector = kVectors[static_cast<int>(direction)];
  return EventDelivery::Execute(*target, data, EventKind::Move);
}

void EventSystem::Update() {
  SceneObject* target = selected_.get();
  if (target == nullptr) return;
  BaseEventData data;
  data.selectedObject = selected_;
  EventDelivery::Execute(*target, data, EventKind::UpdateSelected);
}

}  // namespace tilehaven
