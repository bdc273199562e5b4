// Shared by the benchmarks that need servers: child processes, nginx on loopback, the packer,
// and a resource manager pointed at a server, run under the real-time frame loop.
#pragma once

#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/noise.h"

// Gives benchmarks child processes, a web server on loopback and packed test sites. Programs are
// started by Spawn and must be reaped by Wait, which Run does at once and Nginx does in its
// destructor. Nginx takes a port from FreePort, writes its configuration, starts the server and
// polls Accepts until it answers, so a constructed object is ready for requests. Failed steps such
// as a program that does not start are thrown as std::runtime_error.
extern char** environ;

namespace bench_support {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Contender = std::pair<const char*, void (*)(benchmark::State&)>;

// One timed run of each contender per round, registered in alternation so that all of them see
// the machine in the same state; rounds beyond one are told apart by "/round:N".
inline void RegisterRounds(int rounds, std::initializer_list<Contender> contenders) {
  // Two rounds of A and B are registered as A/round:1, B/round:1, A/round:2, B/round:2; a single
  // round keeps the bare names.
  for (int round = 1; round <= rounds; ++round) {
    for (auto [name, function] : contenders) {
      std::string label = rounds == 1 ? std::string(name) : std::string(name) + "/round:" + std::to_string(round);
      benchmark::RegisterBenchmark(label.c_str(), function)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
}

// Starts a program found through PATH with this process's environment and does not wait for it.
// `words` needs at least the program name, and the caller has to hand the pid to Wait, or the
// ended child stays behind as a zombie.
inline pid_t Spawn(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  // The pointers lead into `words`, which outlives the call; the cast is there because the
  // interface takes char*, not because the text is changed.
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The error comes back as the return value, not in errno. A missing program may also show only
  // as exit code 127 of the child, which Wait then returns.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("cannot run " + words[0]);
  return pid;
}

inline int Wait(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so that case tries again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit code; 128 stands in for it, so that Run sees a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

inline void Run(const std::vector<std::string>& words) {
  if (Wait(Spawn(words)) != 0) throw std::runtime_error(words[0] + " failed");
}

inline double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Binding to port 0 makes the kernel pick an unused port, and getsockname reads back which. The
// socket is closed again so that the server can bind the number itself, so it should be used right
// away.
inline int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Tells by a real TCP connection whether a server listens, and drops the connection without
// sending a request.
inline bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// nginx in the foreground as one process serving `root`, configured as the tests' download server.
class Nginx {
 public:
  Nginx(const fs::path& folder, const fs::path& root) : port_(FreePort()) {
    fs::create_directories(folder);
    fs::path config = folder / "nginx.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before nginx reads it. Paths are streamed in double quotes, which keeps folder names with
    // spaces in one piece. Without a daemon or master process the spawned pid is the server
    // itself, the one the destructor signals.
    std::ofstream(config) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                          << "pid " << (folder / "nginx.pid") << ";\nerror_log " << (folder / "error.log") << " warn;\n"
                          << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
                          << "  client_body_temp_path " << (folder / "body") << ";\n  proxy_temp_path " << (folder / "proxy") << ";\n"
                          << "  fastcgi_temp_path " << (folder / "fastcgi") << ";\n  uwsgi_temp_path " << (folder / "uwsgi") << ";\n"
                          << "  scgi_temp_path " << (folder / "scgi") << ";\n  default_type application/octet-stream;\n"
                          << "  sendfile on;\n  keepalive_requests 100000;\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    root "
                          << root << ";\n    location / { }\n  }\n}\n";
    pid_ = Spawn({"/usr/sbin/nginx", "-p", folder.string(), "-c", config.string(), "-e", (folder / "error.log").string()});
    auto giveUp = Clock::now() + std::chrono::seconds(30);
    while (!Accepts(port_)) {
      if (Clock::now() > giveUp) throw std::runtime_error("nginx did not start; see " + (folder / "error.log").string());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Nginx() {
    kill(pid_, SIGTERM);
    // Reaps the child, so nginx is gone when the destructor returns and its folder can be removed.
    Wait(pid_);
  }
  // A copy would signal and reap the same pid a second time.
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;
  std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int port_;
  pid_t pid_ = -1;
};

// Writes a project source of `count` bundles of `size` bytes and packs it into `site`.
inline void PackProject(const fs::path& work, const fs::path& site, int count, std::size_t size, bool zip) {
  fs::path source = work / "source";
  // Bundles left from an earlier call with a larger `count` would otherwise be packed too.
  fs::remove_all(source);
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "b%04d", i);
    fs::create_directories(source / name);
    // Each bundle gets a seed of its own, so b0000 uses 1 and b0001 uses 2, the same in each run.
    std::string bytes = tilehaven::test::Noise(size, static_cast<std::uint64_t>(i) + 1);
    std::ofstream(source / name / "data.bytes", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::ofstream(source / "project.json") << "{}";
  std::vector<std::string> words{std::string(TILEHAVEN_BINARY_DIR) + "/apps/tilehaven-pack",
                                 "build",
                                 "--src",
                                 source.string(),
                                 "--project",
                                 "Hall",
                                 "--version",
                                 "1",
                                 "--platform",
                                 "StandaloneLinux64",
                                 "--out",
                                 site.string(),
                                 "--suffix",
                                 ".ab"};
  if (zip) words.push_back("--zip");
  Run(words);
  fs::remove_all(source);
}

}  // namespace bench_support
