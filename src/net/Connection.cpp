// Connection: socket events, dispatch to Lua, the heartbeat timer and the dead-socket check.
#include "net/Connection.h"

#include <stdexcept>
#include <utility>

#include "diagnostics/LogUtil.h"
#include "net/WebSocketManager.h"
#include "net/WebSocketMsgTool.h"
#include "platform/engine.h"
#include "platform/services/console_log.h"
#include "platform/websocket/websocket_client.h"

namespace OrvoGameLuaFramework {

using tilehaven::ConsoleLog;

// Runs one WebSocket link whose received frames are queued by the socket callbacks and handed to
// Lua from the frame step. Connect wires a new socket to OnOpen, OnBinary, OnClosed and OnError,
// which move the status and, for data, only fill msgQueue. Update then dispatches one frame,
// advances the heartbeat timer and polls the socket, in that order. Calls into Lua go through
// LiveHandlers, and socket events are ignored while WebSocketManager::destroy is set.
const char* ConnectionStatusName(ConnectionStatus status) {
  switch (status) {
    case ConnectionStatus::Connecting: return "Connecting";
    case ConnectionStatus::Connected: return "Connected";
    case ConnectionStatus::Disconnected: return "Disconnected";
    case ConnectionStatus::Error: return "Error";
  }
  // Reached by a number outside the enum, such as 7 cast to ConnectionStatus.
  return "?";
}

Connection::Connection(std::string url, std::string serverName) : url(std::move(url)), serverName(std::move(serverName)) {}

Connection::~Connection() = default;

void Connection::RegisterFunctions(std::shared_ptr<ConnectionHandlers> handlers) { handlers_ = std::move(handlers); }

std::shared_ptr<ConnectionHandlers> Connection::LiveHandlers() const {
  // A copy, so that a handler that registers new functions does not destroy itself mid-call.
  std::shared_ptr<ConnectionHandlers> handlers = handlers_;
  // Callers take null as nobody listening: the status still changes, but no Lua runs.
  return handlers && handlers->alive() ? handlers : nullptr;
}

// ---- the socket ---------------------------------------------------------------------------

void Connection::Connect() {
  // The callbacks hold the connection weakly because the connection owns the socket and the socket
  // owns the callbacks; a strong pointer would close that circle and neither would be freed.
  std::weak_ptr<Connection> self = weak_from_this();
  if (self.expired()) throw std::logic_error("Connection " + serverName + ": a connection must be owned by a shared_ptr to connect");
  // Also empties msgQueue, so frames of the old link are not handed out as if they came from the
  // new one.
  if (webSocket) Close();
  auto socket = std::make_shared<tilehaven::WebSocketClient>(url);
  socket->SetHandlers({
      [self] {
        if (auto connection = self.lock()) connection->OnOpen();
      },
      [self](std::vector<std::uint8_t> message) {
        if (auto connection = self.lock()) connection->OnBinary(std::move(message));
      },
      [self](std::uint16_t code, const std::string& reason) {
        if (auto connection = self.lock()) connection->OnClosed(code, reason);
      },
      [self](const std::string& error) {
        if (auto connection = self.lock()) connection->OnError(error);
      },
  });
  // The socket and status are set before Open, so a callback that fires during Open finds them in
  // place and its own status is not overwritten by Connecting.
  webSocket = socket;
  status = ConnectionStatus::Connecting;
  socket->Open();
}

void Connection::Close() {
  if (webSocket) webSocket->Close();
  webSocket.reset();
  msgQueue.clear();
}

void Connection::Send(std::uint32_t opcode, const std::vector<std::uint8_t>& buffer) {
  if (!webSocket || status != ConnectionStatus::Connected) {
    ConsoleLog::Error(std::string("send error websocket connect exception:") + ConnectionStatusName(status));
    return;
  }
  try {
    // An exception from packing or sending ends in the log, so the caller gets no sign that the
    // message was not sent.
    webSocket->Send(WebSocketMsgTool::Pack(opcode, buffer));
  } catch (const std::exception& error) {
    LogUtil::LogError("消息发送异常:opcode:{0} message:{1}", opcode, std::string(error.what()));
  }
}

// ---- socket events ------------------------------------------------------------------------

void Connection::OnOpen() {
  if (WebSocketManager::destroy) return;
  status = ConnectionStatus::Connected;
  if (auto handlers = LiveHandlers()) handlers->OnOpen();
}

void Connection::OnBinary(std::vector<std::uint8_t> message) {
  if (WebSocketManager::destroy) return;
  msgQueue.push_back(std::move(message));
  // Any binary message counts as a sign of life, not just a heartbeat.
  disconnect_timer = 0;
}

void Connection::OnClosed(std::uint16_t code, const std::string& reason) {
  if (WebSocketManager::destroy) return;
  ConsoleLog::Log("websocket:" + serverName + " closed code:" + std::to_string(code) + " message:" + reason);
  // Set before the handler runs: a handler that calls Connect at once leaves the status at
  // Connecting, which a later assignment here would destroy.
  status = ConnectionStatus::Disconnected;
  if (auto handlers = LiveHandlers()) handlers->OnClosed(code, reason);
  disconnect_timer = 0;
}

void Connection::OnError(const std::string& error) {
  if (WebSocketManager::destroy) return;
  if (!error.empty()) LogUtil::LogWarning("websocket error:{0}", error);
  status = ConnectionStatus::Error;
  if (auto handlers = LiveHandlers()) handlers->OnError();
  disconnect_timer = 0;
}

// ---- the frame step -----------------------------------------------------------------------

void Connection::Update() {
  // Lua may drop its last reference to this connection from inside a handler.
  std::shared_ptr<Connection> keep = weak_from_this().lock();
  auto deltaTime = static_cast<float>(tilehaven::Time::deltaTime());
  Dispatch();
  TickHeartbeat(deltaTime);
  CheckSocket(deltaTime);
}

void Connection::Dispatch() {
  if (msgQueue.empty()) return;
  // Moved out and popped before any handler runs, because a handler may call Close, which clears
  // msgQueue and would destroy a frame still stored there.
  std::vector<std::uint8_t> frame = std::move(msgQueue.front());
  msgQueue.pop_front();
  // The next frame has a received message to hand over: no reason to wait for the server first.
  if (!msgQueue.empty()) tilehaven::Engine::Current().SkipNextIoWait();
  // A shorter frame cannot hold the whole head that UnPack reads; one of exactly the head size
  // passes.
  if (frame.size() < WebSocketMsgTool::PACK_HEAD_SIZE) {
    LogUtil::LogWarning("websocket:{0} dropped a message of {1} bytes: shorter than the 8-byte frame head", serverName, frame.size());
    return;
  }
  WebSocketMsg message = WebSocketMsgTool::UnPack(frame);
  if (message.opcode == WebSocketManager::HEARTBEAT_PACKETS) {
    disconnect_timer = 0;
    return;
  }
  if (auto handlers = LiveHandlers()) handlers->OnReceivedData(message.opcode, message.data, *this);
}

void Connection::TickHeartbeat(float deltaTime) {
  if (!OPEN_HEATBEAT_PACK || status != ConnectionStatus::Connected) return;
  disconnect_timer += deltaTime;
  if (disconnect_timer < DISCONNECT_TIME) return;
  // Close leaves the status alone, so it may still be Connected on the next frame; without the
  // reset the timeout would fire again then. At 0.5 s per frame, the 20th silent Update gets here.
  disconnect_timer = 0;
  LogUtil::LogError("长时间未收到心跳包,断开连接!{0}", serverName);
  Close();
}

void Connection::CheckSocket(float deltaTime) {
  check_connection_timer += deltaTime;
  if (check_connection_timer < CHECK_CONNECTION_TIME) return;
  // Starts from zero and drops the excess: with frames of 0.4 s the check runs at 1.2 s, on every
  // third Update.
  check_connection_timer = 0;
  // A socket that is still connecting is not open yet either, so that status is left out;
  // otherwise a slow handshake would be reported as a close.
  if (webSocket && !webSocket->isOpen() && status != ConnectionStatus::Connecting) OnClosed(1000, "");
}

}  // namespace OrvoGameLuaFramework
