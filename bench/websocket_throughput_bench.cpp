// Throughput of the platform's WebSocket client alone, unthrottled (frames back to back under
// the manual clock, so only the sockets set the pace), against the Python websockets client on
// the same dev-server game endpoint, without compression.
//
// Two exchanges for 64-byte and 16 KiB messages: receive (the server writes a burst of
// ready-made frames in large writes, faster than either client reads) and send (the client
// sends them all to a server that only counts and answers one frame at the end). Prints messages/s and MB/s of each client
// and the ratio (target: ours at least twice Python's). Rounds alternate between the clients;
// medians count.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/engine.h"
#include "platform/websocket/websocket_client.h"

namespace {

using namespace bench_support;

// Runs the same exchanges through both clients against one spawned dev server and turns the
// elapsed times into a comparison table. main starts the server, then registers one benchmark per
// round, exchange and client; Measure calls Ours or Python and stores the time in the shared
// seconds map, which main reads back after the runs. The query string built by Server::Url decides
// whether the endpoint floods the client or swallows its messages, so the counts in the URL and in
// the clients' own loops have to come from the same Exchange.
constexpr int kRounds = 5;

struct Exchange {
  const char* name;
  bool send;
  std::size_t size;  // bytes per message, frame head included
  std::size_t count;
};
const Exchange kExchanges[] = {
    {"receive 64 B", false, 64, 200000},
    {"receive 16 KiB", false, 16384, 20000},
    {"send 64 B", true, 64, 200000},
    {"send 16 KiB", true, 16384, 20000},
};

std::map<std::string, std::vector<double>> seconds;  // "ours/name", "python/name"

// The dev server's game endpoint, without compression.
struct Server {
  // Returns only once the port accepts a connection, polled every 10 ms for up to 30 s, since a
  // client started earlier could be refused. The port is picked here and passed on the command
  // line, so Url knows it although the server's output is discarded.
  Server() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    port = FreePort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = std::string(TILEHAVEN_BINARY_DIR) + "/apps/tilehaven-devserver";
    std::string listen = "127.0.0.1:" + std::to_string(port);
    char* argv[] = {program.data(), const_cast<char*>("--game"), const_cast<char*>("--listen"), listen.data(), nullptr};
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) throw std::runtime_error("cannot start the dev server");
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the read end as its stdin. Holding the write end in input
    // leaves that stdin open but silent until the destructor.
    close(fds[0]);
    input = fds[1];
    auto giveUp = Clock::now() + std::chrono::seconds(30);
    while (!Accepts(port)) {
      if (Clock::now() > giveUp) throw std::runtime_error("the dev server did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Server() {
    close(input);
    kill(pid, SIGTERM);
    Wait(pid);
  }
  std::string Url(const Exchange& exchange) const {
    std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/game?deflate=0";
    if (exchange.send) return url + "&mode=silent&ack=" + std::to_string(exchange.count);
    // "receive 64 B" asks for burst=200000 and size=56; the 8 bytes taken off here still count in
    // exchange.size, on which MB/s is based.
    return url + "&blast=1&burst=" + std::to_string(exchange.count) + "&size=" + std::to_string(exchange.size - 8);
  }
  int port = 0;
  pid_t pid = -1;
  int input = -1;
};

// Started by the first call and torn down after main returns. main makes that call before any
// benchmark runs, so a failed start shows at once and the wait for the port falls into no
// measurement.
Server& TheServer() {
  static Server server;
  return server;
}

double Ours(const Exchange& exchange) {
  using tilehaven::WebSocketClient;
  using tilehaven::WebSocketSettings;
  tilehaven::Engine engine;  // manual clock: frames run back to back
  WebSocketSettings settings = WebSocketSettings::Defaults();
  settings.offerDeflate = false;
  WebSocketClient client(TheServer().Url(exchange), settings);
  std::size_t received = 0;
  bool open = false;
  client.SetHandlers({[&] { open = true; }, [&](std::vector<std::uint8_t>) { ++received; }, {}, {}});
  // A send run ends with the server's single answer, so the time covers delivery of all messages
  // and not just queueing them.
  std::size_t expected = exchange.send ? 1 : exchange.count;
  // The clock starts before Open, so connecting counts towards our time.
  auto started = Clock::now();
  client.Open();
  if (exchange.send) {
    engine.RunUntil([&] { return open; }, 100000000);
    std::vector<std::uint8_t> message(exchange.size);
    for (std::size_t i = 0; i < exchange.count; ++i) client.Send(message);
  }
  while (received < expected) {
    tilehaven::WebSocketIo::AwaitPendingEvents(1, std::chrono::seconds(10));
    engine.RunFrame();
  }
  return Seconds(Clock::now() - started);
}

double Python(const Exchange& exchange) {
  fs::path out = fs::temp_directory_path() / ("tilehaven-ws-bench-" + std::to_string(getpid()) + ".txt");
  // The URL is in single quotes because the shell would otherwise act on its "?" and "&".
  std::string command = "/usr/bin/python3 " + std::string(TILEHAVEN_SOURCE_DIR) + "/bench/websocket_python_client.py '" +
                        TheServer().Url(exchange) + "' " + (exchange.send ? "send " : "receive ") + std::to_string(exchange.count) + " " +
                        std::to_string(exchange.size) + " > " + out.string();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("the Python client failed: " + command);
  // Starting from 0 makes empty or unreadable output end in the exception below instead of being
  // recorded as a time.
  double value = 0;
  std::ifstream(out) >> value;
  fs::remove(out);
  if (value <= 0) throw std::runtime_error("the Python client printed no time");
  return value;
}

template <bool kOurs>
void Measure(benchmark::State& state) {
  const Exchange& exchange = kExchanges[state.range(0)];
  // Iterations(1) in main makes this body run once, which is why the item and byte totals below
  // are those of a single exchange.
  for (auto _ : state) {
    double took = kOurs ? Ours(exchange) : Python(exchange);
    seconds[std::string(kOurs ? "ours/" : "python/") + exchange.name].push_back(took);
    state.SetIterationTime(took);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(exchange.count));
  state.SetBytesProcessed(static_cast<std::int64_t>(exchange.count * exchange.size));
}

// Sorts its own copy, so the recorded order stays as it was. The list must not be empty; five
// rounds give index 2, the middle value.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheServer();
  for (int round = 1; round <= kRounds; ++round) {
    for (int e = 0; e < static_cast<int>(std::size(kExchanges)); ++e) {
      std::string suffix = std::string(kExchanges[e].name) + "/round:" + std::to_string(round);
      benchmark::RegisterBenchmark(("ours/" + suffix).c_str(), &Measure<true>)
          ->Arg(e)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("python/" + suffix).c_str(), &Measure<false>)
          ->Arg(e)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nWebSocket client throughput on loopback, no compression, median of %d rounds:\n", kRounds);
  std::printf("  %-16s %14s %10s %14s %10s %8s\n", "", "ours msg/s", "MB/s", "Python msg/s", "MB/s", "ratio");
  for (const Exchange& exchange : kExchanges) {
    // A benchmark filter on the command line can leave a client without times for an exchange;
    // that row is skipped because Median needs at least one value.
    if (seconds["ours/" + std::string(exchange.name)].empty() || seconds["python/" + std::string(exchange.name)].empty()) continue;
    double ours = Median(seconds["ours/" + std::string(exchange.name)]);
    double python = Median(seconds["python/" + std::string(exchange.name)]);
    // Decimal megabytes: 200000 messages of 64 bytes make 12.8 MB, so a median of 0.1 s prints as
    // 128.0 MB/s.
    double megabytes = static_cast<double>(exchange.count * exchange.size) / 1e6;
    std::printf("  %-16s %14.0f %10.1f %14.0f %10.1f %7.2fx\n", exchange.name, exchange.count / ours, megabytes / ours,
                exchange.count / python, megabytes / python, python / ours);
  }
  std::printf("  target: ratio >= 2\n");
  return 0;
}
