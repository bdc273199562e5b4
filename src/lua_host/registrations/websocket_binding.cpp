// The game-server connections for Lua: the registry component, the connection class and its
// status enumeration. Byte buffers travel as Lua strings.
#include "lua_host/registrations/websocket_binding.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lua_host/LuaConnectionHandlers.h"
#include "lua_host/binding/class_builder.h"
#include "net/Connection.h"
#include "net/WebSocketManager.h"
#include "platform/websocket/websocket_client.h"

namespace tilehaven::lua {
namespace {

using OrvoGameLuaFramework::Connection;
using OrvoGameLuaFramework::ConnectionStatus;
using OrvoGameLuaFramework::WebSocketManager;

// Gives Lua the game-server connections: the status values, a connection that scripts can build
// and drive, and the component that opens and closes connections. RegisterWebSocket adds them in
// that order, so the enumeration is there before the class whose status field uses it. Lua
// handlers enter through RegisterFunctions, which wraps a table and four functions in one object
// for the connection.
void RegisterConnectionStatus(lua_State* L) {
  Enum<ConnectionStatus>(L, "OrvoGameLuaFramework.ConnectionStatus")
      .Value("Connecting", ConnectionStatus::Connecting)
      .Value("Connected", ConnectionStatus::Connected)
      .Value("Disconnected", ConnectionStatus::Disconnected)
      .Value("Error", ConnectionStatus::Error);
}

// msgQueue reads as a list of byte strings, oldest first (a copy), and is replaced by one.
std::vector<Bytes> QueuedFrames(const Connection& connection) {
  // Going from begin to end puts the front of the queue first in the list. Appending to the list a
  // script has read does not change the connection; the script has to assign the changed list back
  // to msgQueue.
  return std::vector<Bytes>(connection.msgQueue.begin(), connection.msgQueue.end());
}

// The list is taken by value so that its buffers can be moved into the new deque. The old queue is
// dropped as a whole, and an empty list leaves it empty.
void ReplaceQueuedFrames(Connection& connection, std::vector<Bytes> frames) {
  connection.msgQueue = std::deque<Bytes>(std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
}

void RegisterConnection(lua_State* L) {
  Class<Connection>(L, "OrvoGameLuaFramework.Connection")
      .Constructor<std::string, std::string>()
      .Method("Connect", &Connection::Connect)
      .Method("Close", &Connection::Close)
      .Method("Send", [](Connection& connection, std::uint32_t opcode, const Bytes& buffer) { connection.Send(opcode, buffer); })
      .Method("Update", &Connection::Update)
      .Method("RegisterFunctions",
              [](Connection& connection, LuaTableRef self, LuaFunctionRef onOpen, LuaFunctionRef onReceivedData, LuaFunctionRef onClosed,
                 LuaFunctionRef onError) {
                // The table comes first, then the functions for open, data, closed and error. The
                // four share one type, so the compiler does not notice if two are swapped.
                connection.RegisterFunctions(std::make_shared<LuaConnectionHandlers>(
                    std::move(self), std::move(onOpen), std::move(onReceivedData), std::move(onClosed), std::move(onError)));
              })
      .Field("url", &Connection::url)
      .Field("serverName", &Connection::serverName)
      .Field("webSocket", &Connection::webSocket)
      .Property("msgQueue", &QueuedFrames, &ReplaceQueuedFrames)
      .Field("status", &Connection::status)
      .ToString([](const Connection& connection) { return connection.serverName + " (OrvoGameLuaFramework.Connection)"; });
}

// Instance can be read but not assigned from Lua, while destroy is bound as a static field.
// Component must be registered first, as the base.
void RegisterWebSocketManager(lua_State* L) {
  Class<WebSocketManager>(L, "OrvoGameLuaFramework.WebSocketManager")
      .Base<Component>()
      .Addable()
      .Static("Init", &WebSocketManager::Init)
      .Method("OpenConnection", &WebSocketManager::OpenConnection)
      .Method("CloseConection", &WebSocketManager::CloseConection)
      .StaticField("destroy", &WebSocketManager::destroy)
      .StaticReadOnly("Instance", &WebSocketManager::Instance)
      .Constant("HEARTBEAT_PACKETS", WebSocketManager::HEARTBEAT_PACKETS);
}

}  // namespace

void RegisterWebSocket(lua_State* L) {
  RegisterConnectionStatus(L);
  RegisterConnection(L);
  RegisterWebSocketManager(L);
}

}  // namespace tilehaven::lua
