// Connection: one named connection to one game server, driven from Lua and the registry.
//
// Lua registers its table and four handlers, connects, sends framed messages and receives each
// incoming frame as a call of its handler, one per Update. Update, once per frame: hand the
// oldest received frame to Lua (heartbeats, opcode 3119, only reset the heartbeat timer), drop
// the socket after 10 s without a received message while connected, and once a second report a
// socket that died without telling anyone as closed (1000). Socket events arrive in the frame's
// I/O poll; while the registry's destroy flag is set they are all ignored.
//
// Callbacks of a socket that Connect or Close replaced or dropped stay subscribed: its later
// close or error still acts on this connection (that is how a heartbeat timeout reaches Lua).
// A connection must be owned by a shared_ptr (its sockets hold it weakly).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/ConnectionHandlers.h"
#include "net/ConnectionStatus.h"

namespace tilehaven {
class WebSocketClient;
}

namespace OrvoGameLuaFramework {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  static constexpr bool OPEN_HEATBEAT_PACK = true;
  static constexpr float DISCONNECT_TIME = 10;
  static constexpr float CHECK_CONNECTION_TIME = 1;

  // Stores both; does not connect.
  Connection(std::string url, std::string serverName);
  ~Connection();

  // Replaces the Lua side; held until the connection dies. Events before it reach no Lua.
  void RegisterFunctions(std::shared_ptr<ConnectionHandlers> handlers);
  // Closes a socket there is, then opens a new one to `url`. An address that is not an
  // absolute ws or wss address is std::invalid_argument (the old socket is gone by then,
  // `status` unchanged).
  void Connect();
  // Closes the socket, forgets it and discards the frames not yet handed to Lua. `status`
  // stays as it is until the socket reports.
  void Close();
  // Frames the bytes and sends them as one binary message; while not connected (or without a
  // socket) it writes a console error naming the status instead.
  void Send(std::uint32_t opcode, const std::vector<std::uint8_t>& buffer);
  // The per-frame step. An error raised by a Lua handler leaves it early, as an exception; the
  // frame that caused it has been taken from the queue already.
  void Update();

  const std::shared_ptr<ConnectionHandlers>& handlers() const { return handlers_; }

  std::string url;
  std::string serverName;
  std::shared_ptr<tilehaven::WebSocketClient> webSocket;
  std::deque<std::vector<std::uint8_t>> msgQueue;
  ConnectionStatus status = ConnectionStatus::Disconnected;
  float disconnect_timer = 0;        // seconds since the last sign of life while connected
  float check_connection_timer = 0;  // seconds since the last dead-socket check

 private:
  void OnOpen();
  void OnBinary(std::vector<std::uint8_t> message);
  void OnClosed(std::uint16_t code, const std::string& reason);
  void OnError(const std::string& error);
  void Dispatch();
  void TickHeartbeat(float deltaTime);
  void CheckSocket(float deltaTime);
  // The Lua side, when there is one and its state is still open.
  std::shared_ptr<ConnectionHandlers> LiveHandlers() const;

  std::shared_ptr<ConnectionHandlers> handlers_;
};

}  // namespace OrvoGameLuaFramework
