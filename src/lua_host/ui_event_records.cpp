// Copies and Lua classes of the UI event records.
#include "lua_host/ui_event_records.h"

#include "lua_host/binding/class_builder.h"
#include "lua_host/binding/platform_records.h"
#include "platform/scene_object.h"

namespace tilehaven::lua {

// Copies event records for Lua and registers their three classes. CopyForLua tests for the derived
// kinds first, because copying through the base type would slice off the pointer or axis fields.
// The base class is registered before the two that name it as their base.
std::shared_ptr<BaseEventData> CopyForLua(const BaseEventData& data) {
  if (const auto* pointer = dynamic_cast<const PointerEventData*>(&data)) return std::make_shared<PointerEventData>(*pointer);
  if (const auto* axis = dynamic_cast<const AxisEventData*>(&data)) return std::make_shared<AxisEventData>(*axis);
  // A record of another derived kind also ends here and keeps only its base part.
  return std::make_shared<BaseEventData>(data);
}

void RegisterUiEventRecords(lua_State* L) {
  Class<BaseEventData>(L, "Engine.EventSystems.BaseEventData")
      .Constructor<>()
      .ReadOnly("used", &BaseEventData::used)
      .ReadOnly("selectedObject", [](const BaseEventData& data) { return data.selectedObject.get(); })
      .Method("Use", &BaseEventData::Use);
  // The constructor lets a script build a record and fill in fields such as position; dragging and
  // the object references stay read-only.
  Class<PointerEventData>(L, "Engine.EventSystems.PointerEventData")
      .Base<BaseEventData>()
      .Constructor<>()
      .Field("position", &PointerEventData::position)
      .Field("pressPosition", &PointerEventData::pressPosition)
      .Field("delta", &PointerEventData::delta)
      .Field("pointerId", &PointerEventData::pointerId)
      .Field("clickCount", &PointerEventData::clickCount)
      .ReadOnly("dragging", &PointerEventData::dragging)
      .ReadOnly("pointerEnter", [](const PointerEventData& data) { return data.pointerEnter.get(); })
      .ReadOnly("pointerPress", [](const PointerEventData& data) { return data.pointerPress.get(); })
      .ReadOnly("pointerDrag", [](const PointerEventData& data) { return data.pointerDrag.get(); })
      .ReadOnly("currentHit", [](const PointerEventData& data) { return data.currentHit(); });
  // No constructor is registered, unlike for the other two records.
  Class<AxisEventData>(L, "Engine.EventSystems.AxisEventData").Base<BaseEventData>().Field("moveVector", &AxisEventData::moveVector);
}

}  // namespace tilehaven::lua
