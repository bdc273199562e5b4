// Delivering a UI event to an object's handlers, with or without going up the hierarchy.
#pragma once

#include "platform/ui/event_kind.h"

namespace tilehaven {

class SceneObject;
struct BaseEventData;

class EventDelivery {
 public:
  // To the components of `target` alone that handle this kind (active and enabled ones), in
  // component order; the event does not go on to the parents. True when one of them took it.
  // A handler that throws is reported to the console log and the others still run.
  static bool Execute(SceneObject& target, BaseEventData& data, EventKind kind);
  // The ordinary delivery: to the nearest object, from `from` upwards, that handles this kind.
  // Returns that object, or none.
  static SceneObject* ExecuteHierarchy(SceneObject* from, BaseEventData& data, EventKind kind);
  // The object that ExecuteHierarchy would deliver to.
  static SceneObject* GetEventHandler(SceneObject* from, EventKind kind);
  static bool CanHandle(const SceneObject& object, EventKind kind);
};

}  // namespace tilehaven
