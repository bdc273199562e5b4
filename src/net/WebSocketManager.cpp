// WebSocketManager: Init, the named connections, the per-frame walk, pause and destruction.
#include "net/WebSocketManager.h"

#include <stdexcept>
#include <utility>

#include "diagnostics/LogUtil.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/console_log.h"
#include "platform/util/local_time.h"

namespace OrvoGameLuaFramework {
namespace {

// Owns the named connections as a scene component and gives them their frame step. Init creates
// the object, Awake records it as the instance, and Update walks the list through
// ForEachConnection. The instance, the destroy flag and the replaceable clock are static and
// outlive the component, so RegisterReset arranges for a process reset to clear them. OnDestroy
// closes the connections and raises the flag, after which they ignore socket events until that
// reset.
WebSocketManager::LocalClock& Clock() {
  static WebSocketManager::LocalClock clock;
  return clock;
}

}  // namespace

bool WebSocketManager::destroy = false;
tilehaven::Handle<WebSocketManager> WebSocketManager::_instance;

void WebSocketManager::RegisterReset() {
  // The static initialiser runs once, so repeated calls register a single reset; the comma
  // expression is there to give it a value.
  static const bool registered = (tilehaven::RegisterProcessReset([] {
                                    destroy = false;
                                    _instance = nullptr;
                                    Clock() = nullptr;
                                  }),
                                  true);
  (void)registered;
}

WebSocketManager* WebSocketManager::Instance() { return _instance.get(); }

void WebSocketManager::Init() {
  if (Instance() != nullptr) {
    tilehaven::ConsoleLog::Error("WebSocketManager.Init: the WebSocketManager has already been initialised; the existing one stays");
    return;
  }
  tilehaven::SceneObject& object = tilehaven::SceneObject::Create("WebSocketManager");
  object.AddComponent<WebSocketManager>();
  object.KeepAcrossSceneChanges();
}

void WebSocketManager::Awake() {
  RegisterReset();
  _instance = handle<WebSocketManager>();
}

std::shared_ptr<Connection> WebSocketManager::OpenConnection(const std::string& url, const std::string& serverName) {
  for (const auto& connection : connections) {
    // Names must be unique because CloseConection stops at the first match; the same address under
    // two names is allowed.
    if (connection && connection->serverName == serverName) {
      throw std::logic_error("WebSocketManager.OpenConnection: a connection named \"" + serverName +
                             "\" already exists; close it with CloseConection first");
    }
  }
  auto connection = std::make_shared<Connection>(url, serverName);
  connections.push_back(connection);
  // Not connected yet: the caller still has to register its handlers and call Connect.
  return connection;
}

void WebSocketManager::CloseConection(const std::string& serverName) {
  for (auto at = connections.begin(); at != connections.end(); ++at) {
    if (*at && (*at)->serverName == serverName) {
      std::shared_ptr<Connection> connection = *at;
      connection->Close();
      // Close runs no Lua, so the entry is still where it was.
      connections.erase(at);
      // The erase has invalidated the iterator, so the loop must not go on. An unknown name falls
      // through without an error.
      return;
    }
  }
}

void WebSocketManager::ForEachConnection(const std::function<void(Connection&)>& step) {
  // Walks by index and holds a copy of the pointer, because a step may run Lua that opens or
  // closes connections, which would invalidate iterators. The size is read again each turn, so a
  // connection appended meanwhile is reached in the same walk.
  for (std::size_t index = 0; index < connections.size(); ++index) {
    std::shared_ptr<Connection> connection = connections[index];
    if (connection) step(*connection);
  }
}

void WebSocketManager::Update() {
  ForEachConnection([](Connection& connection) {
    // One connection whose Lua handler fails must not starve the others of their frame.
    try {
      connection.Update();
    } catch (const std::exception& error) {
      tilehaven::ConsoleLog::Exception(error.what(), "  at OrvoGameLuaFramework.Connection.Update (" + connection.serverName + ")");
    }
  });
}

// An empty clock means the platform's local time, so SetLocalClock with nullptr restores it.
double WebSocketManager::LocalNow() { return Clock() ? Clock()() : tilehaven::LocalSecondsNow(); }

void WebSocketManager::SetLocalClock(LocalClock clock) {
  RegisterReset();
  Clock() = std::move(clock);
}

void WebSocketManager::OnApplicationPause(bool paused) {
  if (paused) {
    pause_time = LocalNow();
    return;
  }
  // Paused at 1000 and resumed at 1045 gives 45 seconds; a pause exactly as long as the limit
  // already disconnects.
  double seconds = LocalNow() - pause_time;
  if (seconds < PAUSE_DISCONNECTION_TIME) return;
  LogUtil::Log("暂停时间过长:{0} 断开连接 ", seconds);
  // The closed connections stay in the list, so their names remain taken and Connect can be called
  // on them again.
  ForEachConnection([](Connection& connection) { connection.Close(); });
}

void WebSocketManager::OnDestroy() {
  for (const auto& connection : std::vector<std::shared_ptr<Connection>>(connections)) {
    if (connection) connection->Close();
  }
  connections.clear();
  // Lua may still hold a connection after the list is cleared; the flag keeps close reports that
  // arrive from now on from reaching its handlers.
  destroy = true;
}

}  // namespace OrvoGameLuaFramework
