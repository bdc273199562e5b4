// Names of the UI event kinds.
#include "platform/ui/event_kind.h"

#include <array>
#include <charconv>

namespace tilehaven {
namespace {

// Converts event kinds to and from text and integers through one table whose positions are the
// enum values, so its order must match EventKind. A left-out last entry would still compile and
// leave an empty name.
constexpr std::array<std::string_view, kEventKindCount> kNames = {
    "PointerEnter",
    "PointerExit",
    "PointerDown",
    "PointerUp",
    "PointerClick",
    "Drag",
    "Drop",
    "Scroll",
    "UpdateSelected",
    "Select",
    "Deselect",
    "Move",
    "InitializePotentialDrag",
    "BeginDrag",
    "EndDrag",
    "Submit",
    "Cancel",
};

}  // namespace

std::string_view EventKindName(EventKind kind) {
  // A negative kind turns into a very large index, so the single comparison below rejects both
  // ends.
  auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? kNames[index] : std::string_view("unknown");
}

std::optional<EventKind> EventKindFromInt(int value) {
  if (value < 0 || value >= kEventKindCount) return std::nullopt;
  return static_cast<EventKind>(value);
}

std::optional<EventKind> ParseEventKind(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return static_cast<EventKind>(i);
  }
  int value = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "4" gives PointerClick, "4x" gives nothing, and "17"
  // parses but fails the range check.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return EventKindFromInt(value);
}

}  // namespace tilehaven
