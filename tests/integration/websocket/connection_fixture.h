// A fixture for game connections through Lua: the shell's classes in a real Lua state, the dev
// server's game endpoint on loopback, the manual clock, and the file log read back.
//
// Sockets make progress in real time while frames move the manual clock, so a test lets the
// sockets work until the events it expects are queued (Deliver) and then runs one frame, whose
// I/O poll hands them over. The heartbeat and dead-socket timers only see frame time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/LogUtil.h"
#include "net/WebSocketManager.h"
#include "platform/services/app_paths.h"
#include "platform/websocket/websocket_client.h"
#include "support/dev_server.h"
#include "support/test_files.h"
#include "support/test_paths.h"
#include "unit/lua_host/lua_fixture.h"

namespace OrvoGameLuaFramework::test {

// A Lua client as a hall would write one: a table per connection, handlers that note what
// they see in `events` ("name open", "name data OPCODE PAYLOAD CONNECTION", "name closed CODE
// REASON", "name error"). Payloads that are not plain text are shown as hex.
constexpr const char* kLuaClient = R"(
events = {}
local function note(text) events[#events + 1] = text end
function TakeEvents() local joined = table.concat(events, '|'); events = {}; return joined end
function Show(bytes)
  if bytes:match('^[%w ]*$') then return bytes end
  return 'hex:' .. bytes:gsub('.', function(c) return string.format('%02x', c:byte()) end)
end
Client = {}
Client.__index = Client
function Client.Register(conn, name)
  local self = setmetatable({name = name, conn = conn}, Client)
  conn:RegisterFunctions(self, Client.OnOpen, Client.OnData, Client.OnClosed, Client.OnError)
  return self
end
function Client.Open(url, name)
  local self = Client.Register(OrvoGameLuaFramework.WebSocketManager.Instance:OpenConnection(url, name), name)
  self.conn:Connect()
  return self
end
function Client:OnOpen() note(self.name .. ' open') end
function Client:OnData(opcode, payload, connection)
  note(self.name .. ' data ' .. opcode .. ' ' .. Show(payload) .. ' ' .. connection.serverName)
end
function Client:OnClosed(code, reason) note(self.name .. ' closed ' .. code .. ' ' .. reason) end
function Client:OnError() note(self.name .. ' error') end
)";

class ConnectionTest : public tilehaven::test::ShellLuaTest {
 protected:
  void SetUp() override {
    ShellLuaTest::SetUp();
    tilehaven::AppPaths::Set({folder / "data", folder / "builtin", folder / "cache"});
    server = std::make_unique<tilehaven::test::DevServer>("", std::vector<std::string>{"--game"});
    Run(kLuaClient);
  }
  void TearDown() override {
    engine->Shutdown();
    ShellLuaTest::TearDown();
  }

  void InitRegistry() { Run("OrvoGameLuaFramework.WebSocketManager.Init()"); }
  WebSocketManager& Registry() { return *WebSocketManager::Instance(); }
  std::string Url(const std::string& target) const { return server->WebSocketUrl(target); }
  // `name = Client.Open(url, name)` in Lua.
  void Open(const std::string& name, const std::string& target) { Run(name + " = Client.Open('" + Url(target) + "', '" + name + "')"); }

  // Lets the sockets work until `count` events wait for delivery, then runs the frame that
  // delivers them.
  void Deliver(std::size_t count) {
    ASSERT_TRUE(tilehaven::WebSocketIo::AwaitPendingEvents(count, std::chrono::seconds(10)))
        << "only " << tilehaven::WebSocketIo::pendingEvents() << " of " << count << " socket events came";
    Frames(1);
  }
  std::string Events() { return lua->Evaluate<std::string>("return TakeEvents()", "test"); }

  std::vector<std::string> Console(tilehaven::LogType type) const {
    std::vector<std::string> lines;
    for (const auto& message : logged) {
      if (message.type == type) lines.push_back(message.condition);
    }
    return lines;
  }
  // The records of this run's file log.
  std::string LogText() {
    if (LogUtil::LogFilePath().empty()) return "";
    LogUtil::LogStream().flush();
    return tilehaven::test::ReadFile(LogUtil::LogFilePath());
  }

  tilehaven::test::TemporaryFolder folder;
  std::unique_ptr<tilehaven::test::DevServer> server;
};

}  // namespace OrvoGameLuaFramework::test
