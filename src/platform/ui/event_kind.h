// The kinds of UI event and the interface of components that handle them.
//
// The numbering is the host's and is passed as integers from Lua (event triggers), so the
// values are fixed.
#pragma once

#include <optional>
#include <string_view>

namespace tilehaven {

struct BaseEventData;

enum class EventKind : int {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  Drop = 6,
  Scroll = 7,
  UpdateSelected = 8,
  Select = 9,
  Deselect = 10,
  Move = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16,
};

inline constexpr int kEventKindCount = 17;

// "PointerEnter" ... "Cancel".
std::string_view EventKindName(EventKind kind);
// Accepts the names above and the integers 0 to 16.
std::optional<EventKind> ParseEventKind(std::string_view text);
std::optional<EventKind> EventKindFromInt(int value);

// A mix-in for components that receive UI events. The pointer kinds (enter to end drag, drop,
// scroll) come with a PointerEventData, Move with an AxisEventData, the others with a
// BaseEventData.
class UiEventHandler {
 public:
  virtual ~UiEventHandler() = default;
  virtual bool HandlesEvent(EventKind kind) const = 0;
  virtual void OnUiEvent(EventKind kind, BaseEventData& data) = 0;
};

}  // namespace tilehaven
