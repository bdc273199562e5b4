// LuaConnectionHandlers: a connection's Lua table and four handlers, as RegisterFunctions got them.
//
// Each call is a protected call with the table as the first argument; a Lua error comes back as
// LuaError. A handler given as nil is not called. The references are pinned until the
// connection releases this object; once their Lua state has closed, alive() is false.
#pragma once

#include "lua_host/binding/lua_ref.h"
#include "net/ConnectionHandlers.h"

class LuaConnectionHandlers final : public OrvoGameLuaFramework::ConnectionHandlers {
 public:
  LuaConnectionHandlers(tilehaven::lua::LuaTableRef self, tilehaven::lua::LuaFunctionRef onOpen,
                        tilehaven::lua::LuaFunctionRef onReceivedData, tilehaven::lua::LuaFunctionRef onClosed,
                        tilehaven::lua::LuaFunctionRef onError);

  bool alive() const override;
  void OnOpen() override;
  void OnReceivedData(std::uint32_t opcode, const std::vector<std::uint8_t>& payload,
                      OrvoGameLuaFramework::Connection& connection) override;
  void OnClosed(std::uint16_t code, const std::string& reason) override;
  void OnError() override;

 private:
  tilehaven::lua::LuaTableRef self_;
  tilehaven::lua::LuaFunctionRef onOpen_;
  tilehaven::lua::LuaFunctionRef onReceivedData_;
  tilehaven::lua::LuaFunctionRef onClosed_;
  tilehaven::lua::LuaFunctionRef onError_;
};
