// Game connections at scale, through Connection, the registry and Lua under the manual clock.
//
// Frames per second with 1, 100 and 1000 open connections, idle (nothing arrives) and busy (each
// connection has a frame waiting in every frame, so each frame hands one message per connection
// to a Lua handler, the design's maximum), beside the same frame with no connection at all; the
// cost per connection per frame is the difference divided by the connections (target: 1000 idle
// connections cost under 1 ms per frame). Then the heap each open connection holds, without and
// with permessage-deflate (target: under 64 KiB without), after one message each way.
// Medians of the repetitions.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/registrations/shell_bindings.h"
#include "net/Connection.h"
#include "net/WebSocketManager.h"
#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/services/application.h"
#include "platform/websocket/websocket_client.h"
#include "platform/websocket/websocket_settings.h"

namespace {

using namespace bench_support;
using namespace std::chrono_literals;

constexpr int kRepetitions = 5;

// The dev server's game endpoint (standard output and error discarded).
struct Server {
  Server() : port(FreePort()) {
    std::string listen = "127.0.0.1:" + std::to_string(port);
    pid = Spawn({"sh", "-c",
                 "exec " + std::string(TILEHAVEN_BINARY_DIR) + "/apps/tilehaven-devserver --game --listen " + listen +
                     " >/dev/null 2>&1 </dev/null"});
    auto giveUp = Clock::now() + 30s;
    while (!Accepts(port)) {
      if (Clock::now() > giveUp) throw std::runtime_error("the dev server did not start");
      std::this_thread::sleep_for(10ms);
    }
  }
  ~Server() {
    kill(pid, SIGTERM);
    Wait(pid);
  }
  std::string Url(const std::string& query) const { return "ws://127.0.0.1:" + std::to_string(port) + "/game" + query; }
  int port;
  pid_t pid;
};

constexpr const char* kLua = R"(
received = 0
local Client = {}
function Client:OnData(opcode, payload, connection) received = received + 1 end
function OpenMany(url, count, first)
  local manager = OrvoGameLuaFramework.WebSocketManager.Instance
  for i = first, first + count - 1 do
    local connection = manager:OpenConnection(url, 'game' .. i)
    connection:RegisterFunctions({}, nil, Client.OnData, nil, nil)
    connection:Connect()
  end
end
)";

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A fresh shell with the registry and `count` connections from Lua to the server's `query`,
// every one open (and, for a burst, every frame of it queued) before it returns.
class Shell {
 public:
  Shell(const Server& server, int count, const std::string& query, std::size_t burst) {
    tilehaven::ResetProcessState();
    // Frames of a microsecond: however many run, no connection reaches its 10 s time-out.
    tilehaven::Application::SetTargetFrameRate(1000000);
    engine_ = std::make_unique<tilehaven::Engine>();
    lua_ = std::make_unique<tilehaven::lua::LuaState>();
    tilehaven::lua::RegisterShellBindings(lua_->state());
    lua_->DoString(kLua, "bench");
    lua_->DoString("OrvoGameLuaFramework.WebSocketManager.Init()", "bench");
    if (count == 0) return;
    lua_->DoString("OpenMany('" + server.Url(query) + "', " + std::to_string(count) + ", 1)", "bench");
    std::size_t events = static_cast<std::size_t>(count) * (1 + burst);
    if (!tilehaven::WebSocketIo::AwaitPendingEvents(events, 300s)) throw std::runtime_error("the connections did not all open");
    engine_->RunFrame();
  }
  ~Shell() {
    lua_.reset();
    engine_.reset();
    tilehaven::ResetProcessState();
  }
  tilehaven::Engine& engine() { return *engine_; }
  long received() { return lua_->Get<long>("received"); }

 private:
  std::unique_ptr<tilehaven::Engine> engine_;
  std::unique_ptr<tilehaven::lua::LuaState> lua_;
};

// Median seconds per frame of the repetitions.
double PerFrame(Shell& shell, int frames) {
  std::vector<double> seconds;
  for (int r = 0; r < kRepetitions; ++r) {
    auto started = Clock::now();
    for (int i = 0; i < frames; ++i) shell.engine().RunFrame();
    seconds.push_back(Seconds(Clock::now() - started) / frames);
  }
  return Median(seconds);
}

struct FrameFigures {
  int connections;
  double idle;  // seconds per frame
  double busy;
};

FrameFigures MeasureFrames(const Server& server, int connections, int frames) {
  FrameFigures figures{connections, 0, 0};
  {
    Shell shell(server, connections, "", 0);
    figures.idle = PerFrame(shell, frames);
  }
  std::size_t burst = static_cast<std::size_t>(frames) * kRepetitions;
  Shell shell(server, connections, "?burst=" + std::to_string(burst), burst);
  long before = shell.received();
  figures.busy = PerFrame(shell, frames);
  long dispatched = shell.received() - before;
  if (connections > 0 && dispatched != static_cast<long>(burst) * connections - connections) {
    // The delivering frame already handed each connection its first message.
    throw std::runtime_error("expected one message per connection per frame, got " + std::to_string(dispatched));
  }
  return figures;
}

// ---- memory ----

std::size_t HeapInUse() { return mallinfo2().uordblks; }

double HeapPerConnection(const Server& server, int count, bool deflate) {
  tilehaven::ResetProcessState();
  tilehaven::Application::SetTargetFrameRate(1000000);
  tilehaven::WebSocketSettings settings = tilehaven::WebSocketSettings::Defaults();
  settings.offerDeflate = deflate;
  tilehaven::WebSocketSettings::SetDefaults(settings);
  double perConnection = 0;
  {
    tilehaven::Engine engine;
    engine.RunFrame();
    malloc_trim(0);
    std::size_t before = HeapInUse();
    std::vector<std::shared_ptr<OrvoGameLuaFramework::Connection>> connections;
    for (int i = 0; i < count; ++i) {
      connections.push_back(std::make_shared<OrvoGameLuaFramework::Connection>(server.Url(""), "game" + std::to_string(i)));
      connections.back()->Connect();
    }
    if (!tilehaven::WebSocketIo::AwaitPendingEvents(count, 300s)) throw std::runtime_error("the connections did not all open");
    engine.RunFrame();
    // One message each way, so that the buffers and compressors a live connection uses exist.
    for (auto& connection : connections) connection->Send(1, std::vector<std::uint8_t>(64, 'x'));
    if (!tilehaven::WebSocketIo::AwaitPendingEvents(count, 300s)) throw std::runtime_error("the echoes did not all come");
    engine.RunFrame();
    engine.RunFrame();
    perConnection = static_cast<double>(HeapInUse() - before) / count;
  }
  tilehaven::ResetProcessState();
  return perConnection;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A thousand connections need a thousand descriptors here and in the server.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  Server server;

  std::vector<FrameFigures> figures;
  for (auto [connections, frames] : std::vector<std::pair<int, int>>{{0, 20000}, {1, 20000}, {100, 2000}, {1000, 200}}) {
    figures.push_back(MeasureFrames(server, connections, frames));
  }
  double plainHeap = HeapPerConnection(server, 1000, false);
  double deflateHeap = HeapPerConnection(server, 1000, true);

  const FrameFigures& empty = figures.front();
  std::printf("\nGame connections through Connection, the registry and Lua, manual clock (median of %d):\n", kRepetitions);
  std::printf("  %-12s %14s %14s %16s %16s\n", "connections", "idle frames/s", "busy frames/s", "idle us/conn", "busy us/conn");
  for (const FrameFigures& f : figures) {
    if (f.connections == 0) {
      std::printf("  %-12s %14.0f %14.0f %16s %16s\n", "0 (reference)", 1 / f.idle, 1 / f.busy, "-", "-");
      continue;
    }
    std::printf("  %-12d %14.0f %14.0f %16.3f %16.3f\n", f.connections, 1 / f.idle, 1 / f.busy, (f.idle - empty.idle) * 1e6 / f.connections,
                (f.busy - empty.busy) * 1e6 / f.connections);
  }
  std::printf("  1000 idle connections: %.3f ms per frame (target < 1 ms)\n", figures.back().idle * 1e3);
  std::printf("\nHeap held per open connection (1000 connections, one message each way):\n");
  std::printf("  without deflate  %8.1f KiB (target < 64 KiB)\n", plainHeap / 1024);
  std::printf("  with deflate     %8.1f KiB\n", deflateHeap / 1024);
  benchmark::Shutdown();
  return 0;
}
