// One 256 MiB file from nginx on loopback: `curl -o` against a download into a file through the
// frame loop at 30 frames per second (real clock), and the peak memory of the latter.
//
// Prints the throughput ratio (target: at least 0.8) and the peak resident memory above the
// idle shell (target: under 64 MiB). Rounds alternate between the two; the best of each counts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/engine.h"
#include "platform/web/web_request.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileBytes = 256u * 1024 * 1024;
constexpr int kRounds = 3;

double curlSeconds = 1e9;
double shellSeconds = 1e9;
double peakAboveIdleMiB = 0;

// ---- processes and files ----------------------------------------------------------------

pid_t Spawn(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("cannot run " + words[0]);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int FreePort() {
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

bool Accepts(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

void WritePatternFile(const fs::path& file) {
  std::vector<char> block(1024 * 1024);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + 3) % 251);
  std::ofstream out(file, std::ios::binary);
  for (std::size_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// nginx in the foreground as one process, configured as the tests' download server is.
class Nginx {
 public:
  explicit Nginx(const fs::path& folder) : port_(FreePort()) {
    fs::path config = folder / "nginx.conf";
    std::ofstream(config) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                          << "pid " << (folder / "nginx.pid") << ";\nerror_log " << (folder / "error.log") << " warn;\n"
                          << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
                          << "  client_body_temp_path " << (folder / "body") << ";\n  proxy_temp_path " << (folder / "proxy") << ";\n"
                          << "  fastcgi_temp_path " << (folder / "fastcgi") << ";\n  uwsgi_temp_path " << (folder / "uwsgi") << ";\n"
                          << "  scgi_temp_path " << (folder / "scgi") << ";\n  default_type application/octet-stream;\n"
                          << "  sendfile on;\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << (folder / "root")
                          << ";\n    location / { }\n  }\n}\n";
    pid_ = Spawn({"/usr/sbin/nginx", "-p", folder.string(), "-c", config.string(), "-e", (folder / "error.log").string()});
    auto give_up = Clock::now() + std::chrono::seconds(30);
    while (!Accepts(port_)) {
      if (Clock::now() > give_up) throw std::runtime_error("nginx did not start; see " + (folder / "error.log").string());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Nginx() {
    kill(pid_, SIGTERM);
    Wait(pid_);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int port_;
  pid_t pid_ = -1;
};

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// ---- the two downloads ------------------------------------------------------------------

struct Setup {
  fs::path folder;
  std::unique_ptr<Nginx> nginx;
  std::string url;
};

Setup& Shared() {
  static Setup setup = [] {
    Setup made;
    made.folder = fs::temp_directory_path() / ("tilehaven-web-bench-" + std::to_string(getpid()));
    fs::create_directories(made.folder / "root");
    WritePatternFile(made.folder / "root/big.bin");
    made.nginx = std::make_unique<Nginx>(made.folder);
    made.url = made.nginx->Url("/big.bin");
    return made;
  }();
  return setup;
}

void CurlCommandLine() {
  fs::path out = Shared().folder / "curl.bin";
  auto started = Clock::now();
  if (Wait(Spawn({"curl", "-s", "-o", out.string(), Shared().url})) != 0) throw std::runtime_error("curl failed");
  curlSeconds = std::min(curlSeconds, Seconds(Clock::now() - started));
  fs::remove(out);
}

void FrameLoop() {
  using namespace tilehaven;
  fs::path out = Shared().folder / "shell.bin";
  Application::SetTargetFrameRate(30);
  Engine engine(std::make_unique<RealClock>());
  long idleKiB = StatusKiB("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak (VmHWM) from here
  auto started = Clock::now();
  auto request = WebRequest::GetToFile(Shared().url, out.string());
  request->Send();
  engine.RunUntil([&] { return request->isDone(); }, 30 * 600);
  double seconds = Seconds(Clock::now() - started);
  if (!request->error().empty() || request->downloadedBytes() != kFileBytes) throw std::runtime_error("download failed: " + request->error());
  shellSeconds = std::min(shellSeconds, seconds);
  peakAboveIdleMiB = std::max(peakAboveIdleMiB, (StatusKiB("VmHWM:") - idleKiB) / 1024.0);
  fs::remove(out);
}

void BM_CurlCommandLine(benchmark::State& state) {
  for (auto _ : state) CurlCommandLine();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

void BM_FrameLoopDownload(benchmark::State& state) {
  for (auto _ : state) FrameLoop();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["peak_rss_above_idle_MiB"] = peakAboveIdleMiB;
}

// The idle shell has its engine and its web requests set up: one small request first.
void WarmUp() {
  using namespace tilehaven;
  std::ofstream(Shared().folder / "root/small.txt") << "warm up\n";
  Engine engine(std::make_unique<RealClock>());
  auto request = WebRequest::Get(Shared().nginx->Url("/small.txt"));
  request->Send();
  engine.RunUntil([&] { return request->isDone(); }, 30 * 60);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Shared();
  WarmUp();
  // Registered in alternation, so that both see the machine in the same state.
  for (int round = 1; round <= kRounds; ++round) {
    for (auto [name, function] : {std::pair{"curl -o", &BM_CurlCommandLine}, std::pair{"frame loop 30 fps", &BM_FrameLoopDownload}}) {
      benchmark::RegisterBenchmark((std::string(name) + "/round:" + std::to_string(round)).c_str(), function)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double mib = kFileBytes / (1024.0 * 1024.0);
  std::printf("\n256 MiB from nginx on loopback, best of %d:\n", kRounds);
  std::printf("  curl -o                      %8.1f MiB/s\n", mib / curlSeconds);
  std::printf("  frame loop at 30 fps         %8.1f MiB/s\n", mib / shellSeconds);
  std::printf("  ratio (target >= 0.8)        %8.2f\n", curlSeconds / shellSeconds);
  std::printf("  peak RSS above idle (< 64)   %8.1f MiB\n", peakAboveIdleMiB);
  Shared().nginx.reset();
  fs::remove_all(Shared().folder);
  return 0;
}
