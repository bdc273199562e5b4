// An event field of a record (such as a request's `completed`) as a Lua property.
//
// Assigning a function makes it the event's Lua handler: it replaces the handler assigned from
// Lua before (handlers added from C++ stay), and nil removes it. Reading gives the function
// assigned last, or nil. The handler runs when the event fires, as a protected call; a Lua error
// propagates as LuaError to whoever fired the event. When the Lua state closes, the handlers it
// assigned are dropped, since events can outlive it.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/lua_callback.h"
#include "lua_host/binding/lua_context.h"
#include "lua_host/binding/lua_object.h"
#include "lua_host/binding/type_names.h"
#include "resources/event.h"

namespace tilehaven::lua {

template <class T, class Arg>
class EventField final : public PropertyEntry {
  using Handler = std::function<void(Arg)>;
  struct Slot final : EventSlotBase {
    Handler handler;
    void Clear() override { handler = nullptr; }
  };

 public:
  EventField(std::string fieldName, OrvoABManager::Event<Arg> T::*member) : member_(member) {
    name = std::move(fieldName);
    writable = true;
    valueType = &TypeName<Handler>;
  }

  int Get(lua_State* L, void* object) noexcept override {
    return Guarded(L, [&] {
      std::shared_ptr<Slot> slot = Find(L, object);
      LuaValue<Handler>::Push(L, slot != nullptr ? slot->handler : Handler());
      return 1;
    });
  }

  int Set(lua_State* L, void* object, int index) noexcept override {
    return Guarded(L, [&] {
      if (!LuaValue<Handler>::Is(L, index)) {
        throw ScriptError("bad value for property '" + name + "' of " + owner->fullName + " (function or nil expected, got " +
                          DescribeValue(L, index) + ")");
      }
      Handler handler = LuaValue<Handler>::Get(L, index);
      if (std::shared_ptr<Slot> slot = Find(L, object)) {
        slot->handler = std::move(handler);
        return 0;
      }
      if (!handler) return 0;
      auto slot = std::make_shared<Slot>();
      slot->handler = std::move(handler);
      auto& event = static_cast<T*>(object)->*member_;
      // The event owns the slot; the context only looks it up.
      event.Add([slot](Arg argument) {
        if (Handler handler = slot->handler) handler(std::move(argument));
      });
      LuaContext& context = LuaContext::Of(L);
      Prune(context);
      context.eventSlots[&event] = slot;
      return 0;
    });
  }

 private:
  std::shared_ptr<Slot> Find(lua_State* L, void* object) const {
    auto& slots = LuaContext::Of(L).eventSlots;
    auto at = slots.find(&(static_cast<T*>(object)->*member_));
    if (at == slots.end()) return nullptr;
    return std::static_pointer_cast<Slot>(at->second.lock());
  }

  // Events die with their records; their entries go now and then.
  static void Prune(LuaContext& context) {
    if (context.eventSlots.size() < 64 || context.eventSlots.size() % 64 != 0) return;
    std::erase_if(context.eventSlots, [](const auto& entry) { return entry.second.expired(); });
  }

  OrvoABManager::Event<Arg> T::*member_;
};

}  // namespace tilehaven::lua
