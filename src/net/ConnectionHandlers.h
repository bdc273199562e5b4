// ConnectionHandlers: the Lua side of a connection as the connection sees it.
//
// The owner's table and its four handler functions, registered with RegisterFunctions. The Lua
// registrations implement this (net/ knows nothing of Lua); each call is a protected Lua call
// with the table as its first argument, and a Lua error comes back as an exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvoGameLuaFramework {

class Connection;

class ConnectionHandlers {
 public:
  virtual ~ConnectionHandlers() = default;
  // False once the Lua state the handlers live in has closed: nothing may be called then.
  virtual bool alive() const = 0;
  virtual void OnOpen() = 0;
  virtual void OnReceivedData(std::uint32_t opcode, const std::vector<std::uint8_t>& payload, Connection& connection) = 0;
  virtual void OnClosed(std::uint16_t code, const std::string& reason) = 0;
  virtual void OnError() = 0;
};

}  // namespace OrvoGameLuaFramework
