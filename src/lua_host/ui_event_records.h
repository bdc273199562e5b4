// UI event records for Lua: copies of the records a handler receives, and their classes.
#pragma once

#include <lua.hpp>

#include <memory>

#include "platform/ui/event_data.h"

namespace tilehaven::lua {

// A copy of the record as its most derived kind (pointer, axis or base record). Records live
// in the event system only for the delivery; Lua may keep the copy.
std::shared_ptr<BaseEventData> CopyForLua(const BaseEventData& data);

// Engine.EventSystems.BaseEventData, PointerEventData and AxisEventData.
void RegisterUiEventRecords(lua_State* L);

}  // namespace tilehaven::lua
