// Event triggers: a component that runs callbacks for chosen kinds of UI event.
//
// Entries of (kind, callbacks) are kept in the order they were added. An event that reaches the
// object runs the callbacks of every entry of its kind, entry after entry, each entry's callbacks
// in their order. An exception from a callback ends that delivery (it is reported by the event
// system); later events are delivered normally.
#pragma once

#include <deque>
#include <string>

#include "platform/component.h"
#include "platform/ui/event_kind.h"
#include "platform/ui/ui_event.h"

namespace tilehaven {

class EventTrigger : public Component, public UiEventHandler {
 public:
  std::string typeName() const override { return "EventTrigger"; }

  using TriggerEvent = UiEvent<BaseEventData&>;
  struct Entry {
    EventKind eventID = EventKind::PointerClick;
    TriggerEvent callback;
  };
  // A deque: entries keep their address while more are added (templates bind to them).
  std::deque<Entry> triggers;

  // Appends a new entry for this kind and returns it (valid until the list changes).
  Entry& AddEntry(EventKind kind);

  bool HandlesEvent(EventKind kind) const override;
  void OnUiEvent(EventKind kind, BaseEventData& data) override;
};

}  // namespace tilehaven
