// UIEventPermeate: an overlay element that reports pointer events and lets them through.
//
// For each of its eight pointer kinds it first runs its own callbacks, then hands the same
// record, with the same kind, to the first element under the pointer (front-most first) that
// is not the element the record names as hit, not its own object and not named like its own
// object. Only that element's own handlers receive it; it does not go up to the parents.
// Objects already passing the event on are skipped too, so overlays stacked on each other can
// never hand one event round in a circle.
#pragma once

#include <string>

#include "platform/component.h"
#include "platform/ui/event_kind.h"
#include "platform/ui/ui_event.h"

namespace tilehaven {
struct PointerEventData;
}

class UIEventPermeate : public tilehaven::Component, public tilehaven::UiEventHandler {
 public:
  using Callbacks = tilehaven::UiEvent<>;
  std::string typeName() const override { return "UIEventPermeate"; }

  Callbacks onPointerDown;
  Callbacks onPointerUp;
  Callbacks onPointerClick;
  Callbacks onPointerEnter;
  Callbacks onPointerExit;
  Callbacks onBeginDrag;
  Callbacks onEndDrag;
  Callbacks onDrag;

  void OnPointerDown(tilehaven::PointerEventData& eventData) { Receive(tilehaven::EventKind::PointerDown, eventData); }
  void OnPointerUp(tilehaven::PointerEventData& eventData) { Receive(tilehaven::EventKind::PointerUp, eventData); }
  void OnPointerClick(tilehaven::PointerEventData& eventData) { Receive(tilehaven::EventKind::PointerClick, eventData); }
  void OnPointerEnter(tilehaven::PointerEventData& eventData) { Receive(tilehaven::EventKind::PointerEnter, eventData); }
  void OnPointerExit(tilehaven::PointerEventData& eventData) { Receive(tilehaven::EventKind::PointerExit, eventData); }
  void OnBeginDrag(tilehaven::PointerEventData& eventData) { Receive(tilehaven::EventKind::BeginDrag, eventData); }
  void OnEndDrag(tilehaven::PointerEventData& eventData) { Receive(tilehaven::EventKind::EndDrag, eventData); }
  void OnDrag(tilehaven::PointerEventData& eventData) { Receive(tilehaven::EventKind::Drag, eventData); }

  bool HandlesEvent(tilehaven::EventKind kind) const override { return CallbacksFor(kind) != nullptr; }
  void OnUiEvent(tilehaven::EventKind kind, tilehaven::BaseEventData& data) override;

 private:
  const Callbacks* CallbacksFor(tilehaven::EventKind kind) const;
  void Receive(tilehaven::EventKind kind, tilehaven::PointerEventData& eventData);
  void PassThrough(tilehaven::EventKind kind, tilehaven::PointerEventData& eventData);
};
