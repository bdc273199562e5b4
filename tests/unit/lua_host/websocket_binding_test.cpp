// The Lua surface of the game connections: names, members, conversions and errors.
#include <gtest/gtest.h>

#include <string>

#include "lua_fixture.h"
#include "net/WebSocketManager.h"

namespace tilehaven {
namespace {

// Exercises the Lua names for connections, their status values and the connection registry without
// a server. The scripts create Connection objects that stay unconnected, read and assign their
// members, and make wrong calls whose messages ErrorOf returns. The registry's statics are read
// from both Lua and C++ to show that they are the same values.
class WebSocketBindingTest : public test::ShellLuaTest {};

TEST_F(WebSocketBindingTest, ConnectionStatusIsAnEnumerationWithIntToEnum) {
  EXPECT_EQ(Eval<std::string>("tostring(OrvoGameLuaFramework.ConnectionStatus.Connecting) .. ' ' .. "
                              "OrvoGameLuaFramework.ConnectionStatus.Error:ToInt()"),
            "Connecting 3");
  EXPECT_TRUE(Eval<bool>("OrvoGameLuaFramework.ConnectionStatus.IntToEnum(2) == OrvoGameLuaFramework.ConnectionStatus.Disconnected"));
  // 7 has no name in the enumeration; the conversion still accepts it, and its text is the bare
  // number.
  EXPECT_EQ(Eval<std::string>("tostring(OrvoGameLuaFramework.ConnectionStatus.IntToEnum(7))"), "7");
}

TEST_F(WebSocketBindingTest, ANewConnectionKeepsItsAddressAndNameAndStartsDisconnected) {
  Run("c = OrvoGameLuaFramework.Connection.New('ws://127.0.0.1:1/game', 'hall')");
  EXPECT_EQ(Eval<std::string>("c.url .. ' ' .. c.serverName .. ' ' .. tostring(c.status)"), "ws://127.0.0.1:1/game hall Disconnected");
  // Construction opens no socket, so the address needs no listener.
  EXPECT_TRUE(Eval<bool>("c.webSocket == nil and #c.msgQueue == 0"));
  // The doubled backslashes leave the escapes for Lua to read, which makes the second message the
  // two bytes 0 and 1.
  Run("c.serverName = 'room'; c.status = OrvoGameLuaFramework.ConnectionStatus.Error; c.msgQueue = {'ab', '\\0\\1'}");
  // The last 2 is that message's length: a zero byte does not cut it short.
  EXPECT_EQ(Eval<std::string>("c.serverName .. ' ' .. tostring(c.status) .. ' ' .. #c.msgQueue .. ' ' .. #c.msgQueue[2]"),
            "room Error 2 2");
  // The text follows the current serverName, not the name given at construction.
  EXPECT_EQ(Eval<std::string>("tostring(c)"), "room (OrvoGameLuaFramework.Connection)");
  Run("c:Send(1, 'x')");  // no socket: a console error, nothing else
  // The message ends with the connection's status, here the Error that the script assigned.
  EXPECT_EQ(logged.back().condition, "send error websocket connect exception:Error");
}

TEST_F(WebSocketBindingTest, WrongCallsRaiseTheBindingSurfaceErrors) {
  EXPECT_EQ(ErrorOf("OrvoGameLuaFramework.Connection.New('ws://x/')"),
            "invalid arguments to ctor method: OrvoGameLuaFramework.Connection.New");
  Run("c = OrvoGameLuaFramework.Connection.New('ws://127.0.0.1:1/', 'a')");
  // The count leaves out the connection itself, so c:Send(1) counts as one argument.
  EXPECT_EQ(ErrorOf("c:Send(1)"), "no overload for method takes '1' arguments");
  EXPECT_EQ(ErrorOf("OrvoGameLuaFramework.WebSocketManager.Instance = nil"),
            "property 'Instance' of OrvoGameLuaFramework.WebSocketManager is read-only");
  // A constant is refused with different wording from a read-only property.
  EXPECT_EQ(ErrorOf("OrvoGameLuaFramework.WebSocketManager.HEARTBEAT_PACKETS = 1"),
            "'HEARTBEAT_PACKETS' of OrvoGameLuaFramework.WebSocketManager is read-only");
}

TEST_F(WebSocketBindingTest, TheRegistryStaticsAreReachable) {
  EXPECT_EQ(Eval<int>("OrvoGameLuaFramework.WebSocketManager.HEARTBEAT_PACKETS"), 3119);
  EXPECT_FALSE(Eval<bool>("OrvoGameLuaFramework.WebSocketManager.destroy"));
  Run("OrvoGameLuaFramework.WebSocketManager.destroy = true");
  // The assignment made in Lua must arrive in the C++ static.
  EXPECT_TRUE(OrvoGameLuaFramework::WebSocketManager::destroy);
  Run("OrvoGameLuaFramework.WebSocketManager.Init()");
  // Reading the property twice must give the same object.
  EXPECT_TRUE(Eval<bool>("OrvoGameLuaFramework.WebSocketManager.Instance == OrvoGameLuaFramework.WebSocketManager.Instance"));
  EXPECT_EQ(Eval<std::string>("tostring(OrvoGameLuaFramework.WebSocketManager.Instance)"),
            "WebSocketManager (OrvoGameLuaFramework.WebSocketManager)");
}

}  // namespace
}  // namespace tilehaven
