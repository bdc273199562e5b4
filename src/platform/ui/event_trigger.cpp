// Event trigger entries and their delivery.
#include "platform/ui/event_trigger.h"

#include <algorithm>

namespace tilehaven {

EventTrigger::Entry& EventTrigger::AddEntry(EventKind kind) {
  triggers.push_back(Entry{kind, {}});
  return triggers.back();
}

bool EventTrigger::HandlesEvent(EventKind kind) const {
  return std::any_of(triggers.begin(), triggers.end(), [kind](const Entry& entry) { return entry.eventID == kind; });
}

void EventTrigger::OnUiEvent(EventKind kind, BaseEventData& data) {
  // By index over the entries present now: a callback may add entries or clear them all.
  const std::size_t count = triggers.size();
  for (std::size_t i = 0; i < count && i < triggers.size(); ++i) {
    if (triggers[i].eventID != kind) continue;
    TriggerEvent callback = triggers[i].callback;
    callback.Invoke(data);
  }
}

}  // namespace tilehaven
