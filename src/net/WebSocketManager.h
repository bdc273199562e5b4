// WebSocketManager: the one registry of named game-server connections.
//
// A component on the persistent object "WebSocketManager" that Init makes. It keeps the
// connections in opening order under unique names (compared exactly), runs each one's Update
// every frame, closes them all after 20 s or more in the background, and closes them for good
// when it is destroyed: from then on the static `destroy` is true and every socket event is
// ignored, so nothing reaches Lua during shutdown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Connection.h"
#include "platform/component.h"
#include "platform/handle.h"

namespace OrvoGameLuaFramework {

class WebSocketManager final : public tilehaven::Component {
 public:
  static constexpr std::uint32_t HEARTBEAT_PACKETS = 3119;
  static constexpr double PAUSE_DISCONNECTION_TIME = 20;

  // Set when the registry is destroyed; never reset (but by the process reset).
  static bool destroy;

  // The registry, or none before Init (and after it was destroyed).
  static WebSocketManager* Instance();
  // Makes the registry; a second call writes a console error and keeps the first.
  static void Init();

  // A new, unconnected connection under the name. A name in use is std::logic_error naming it.
  std::shared_ptr<Connection> OpenConnection(const std::string& url, const std::string& serverName);
  // Closes and removes the connection of that name; an unknown name does nothing.
  void CloseConection(const std::string& serverName);

  std::string typeName() const override { return "WebSocketManager"; }

  std::vector<std::shared_ptr<Connection>> connections;
  // When the app last went to the background: seconds since 0001-01-01 00:00:00 local time
  // (0, the zero date-time, until the first pause).
  double pause_time = 0;

  // ---- for tests and the virtual clock ----
  // Where the local time of pause and resume comes from (seconds as pause_time counts them).
  // An empty function means the system clock. The process reset restores it.
  using LocalClock = std::function<double()>;
  static void SetLocalClock(LocalClock clock);

 protected:
  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  // Runs `step` on each connection by index, reading the length again at every step, so that
  // connections opened or closed by Lua meanwhile are seen (or skipped) as they come.
  void ForEachConnection(const std::function<void(Connection&)>& step);
  static double LocalNow();
  // The process reset puts the statics back (destroy too, so that tests start clean).
  static void RegisterReset();
  static tilehaven::Handle<WebSocketManager> _instance;
};

}  // namespace OrvoGameLuaFramework
