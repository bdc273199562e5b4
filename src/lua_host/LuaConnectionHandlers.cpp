// The calls from a connection into its Lua handlers.
#include "lua_host/LuaConnectionHandlers.h"

#include <memory>
#include <utility>

#include "lua_host/binding/lua_value.h"
#include "net/Connection.h"

using tilehaven::lua::LuaFunctionRef;
using tilehaven::lua::LuaTableRef;

LuaConnectionHandlers::LuaConnectionHandlers(LuaTableRef self, LuaFunctionRef onOpen, LuaFunctionRef onReceivedData,
                                             LuaFunctionRef onClosed, LuaFunctionRef onError)
    : self_(std::move(self)),
      onOpen_(std::move(onOpen)),
      onReceivedData_(std::move(onReceivedData)),
      onClosed_(std::move(onClosed)),
      onError_(std::move(onError)) {}

bool LuaConnectionHandlers::alive() const {
  // Any pinned value tells whether its state is still open; they all share one state.
  for (const tilehaven::lua::LuaRef* ref :
       {static_cast<const tilehaven::lua::LuaRef*>(&self_), static_cast<const tilehaven::lua::LuaRef*>(&onOpen_),
        static_cast<const tilehaven::lua::LuaRef*>(&onReceivedData_), static_cast<const tilehaven::lua::LuaRef*>(&onClosed_),
        static_cast<const tilehaven::lua::LuaRef*>(&onError_)}) {
    // An entry without a positive reference number is skipped, and the first one that has one
    // decides for the whole object. If self_ holds nothing but onOpen_ is pinned, the state of
    // onOpen_ gives the answer.
    if (ref->reference() > 0) return ref->state() != nullptr;
  }
  // With nothing pinned there is no state to ask, and the object counts as not alive, just as
  // after its state has closed.
  return false;
}

void LuaConnectionHandlers::OnOpen() {
  if (onOpen_.valid()) onOpen_.Call(self_);
}

void LuaConnectionHandlers::OnReceivedData(std::uint32_t opcode, const std::vector<std::uint8_t>& payload,
                                           OrvoGameLuaFramework::Connection& connection) {
  if (!onReceivedData_.valid()) return;
  // The connection must already be owned by a shared_ptr, or this throws std::bad_weak_ptr. The
  // local owner keeps the connection alive until the Lua call returns, even if the handler drops
  // the last other reference to it.
  std::shared_ptr<OrvoGameLuaFramework::Connection> self = connection.shared_from_this();
  onReceivedData_.Call(self_, opcode, payload, self);
}

void LuaConnectionHandlers::OnClosed(std::uint16_t code, const std::string& reason) {
  // Lua receives the table, then the code, then the reason.
  if (onClosed_.valid()) onClosed_.Call(self_, code, reason);
}

void LuaConnectionHandlers::OnError() {
  if (onError_.valid()) onError_.Call(self_);
}
