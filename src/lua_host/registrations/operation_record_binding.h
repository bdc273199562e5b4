// Registration of the operation record of one request class (the generic instance Lua sees).
#pragma once

#include <lua.hpp>

#include <memory>
#include <string_view>
#include <type_traits>

#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/event_field.h"
#include "resources/CustomAsyncOperation.h"

namespace tilehaven::lua {

// Registers OrvoABManager.CustomAsyncOperation_<request name with underscores> with isDone,
// progress, error and keepWaiting (read-only) and `completed` (the Lua handler taking the
// request). Register the request class itself afterwards with
// .Base<OrvoABManager::CustomAsyncOperation<T>>(). In C++ the record is never made on its own,
// so its New() makes a T, when T can be made without arguments.
template <class T>
ClassInfo& RegisterOperationRecord(lua_State* L, std::string_view requestFullName) {
  using Record = OrvoABManager::CustomAsyncOperation<T>;
  Class<Record> record(L, GenericInstanceName("OrvoABManager.CustomAsyncOperation", {requestFullName}));
  record.ReadOnly("isDone", [](const Record& self) { return self.isDone(); })
      .ReadOnly("progress", [](const Record& self) { return self.progress(); })
      .ReadOnly("error", [](const Record& self) { return self.error(); })
      .ReadOnly("keepWaiting", [](const Record& self) { return self.keepWaiting(); })
      .Member(std::make_unique<EventField<Record, std::shared_ptr<T>>>("completed", &Record::completed));
  if constexpr (std::is_default_constructible_v<T>) record.Constructor([] { return std::make_shared<T>(); });
  return record.info();
}

}  // namespace tilehaven::lua
