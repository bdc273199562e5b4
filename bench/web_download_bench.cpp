// One 256 MiB file from nginx on loopback: `curl -o` against a download into a file through the
// frame loop at 30 frames per second (real clock), and the peak memory of the latter.
//
// Prints the throughput ratio (target: at least 0.8) and the peak resident memory above the
// idle shell (target: under 64 MiB). Rounds alternate between the two; the best of each counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/engine.h"
#include "platform/services/application.h"
#include "platform/web/web_request.h"

namespace {

using namespace bench_support;

// Must stay a multiple of the 1 MiB block in WritePatternFile, which writes whole blocks only;
// otherwise the file would be larger than this and the size check in FrameLoop would throw.
constexpr std::size_t kFileBytes = 256u * 1024 * 1024;
constexpr int kRounds = 3;

// The times start far above any real run so that the first round replaces them through min; the
// peak starts at 0 because it is kept through max.
double curlSeconds = 1e9;
double shellSeconds = 1e9;
double peakAboveIdleMiB = 0;

// ---- files ----------------------------------------------------------------

void WritePatternFile(const fs::path& file) {
  std::vector<char> block(1024 * 1024);
  // The bytes run 3, 10, 17 and so on, wrapping below 251: i = 36 gives 255 % 251 = 4. The pattern
  // repeats every 251 bytes and starts afresh in each block.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + 3) % 251);
  std::ofstream out(file, std::ios::binary);
  for (std::size_t written = 0; written < kFileBytes; written += block.size())
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Returns the number after a field of the process status, or 0 if no line starts with it. The
// field includes its colon: for "VmRSS:   5120 kB", stol skips the blanks, reads 5120 and stops at
// the unit.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return 0;
}

// ---- the two downloads ------------------------------------------------------------------

struct Setup {
  fs::path folder;
  std::unique_ptr<Nginx> nginx;
  std::string url;
};

Setup& Shared() {
  static Setup setup = [] {
    Setup made;
    // The process id keeps the folders of simultaneous runs apart.
    made.folder = fs::temp_directory_path() / ("tilehaven-web-bench-" + std::to_string(getpid()));
    fs::create_directories(made.folder / "root");
    WritePatternFile(made.folder / "root/big.bin");
    made.nginx = std::make_unique<Nginx>(made.folder, made.folder / "root");
    made.url = made.nginx->Url("/big.bin");
    return made;
  }();
  return setup;
}

void CurlCommandLine() {
  fs::path out = Shared().folder / "curl.bin";
  auto started = Clock::now();
  if (Wait(Spawn({"curl", "-s", "-o", out.string(), Shared().url})) != 0) throw std::runtime_error("curl failed");
  // The time is taken before the output is removed, so the deletion does not count.
  curlSeconds = std::min(curlSeconds, Seconds(Clock::now() - started));
  fs::remove(out);
}

void FrameLoop() {
  using namespace tilehaven;
  fs::path out = Shared().folder / "shell.bin";
  Application::SetTargetFrameRate(30);
  Engine engine(std::make_unique<RealClock>());
  // Read once the engine exists, so the engine's own memory belongs to the idle level and not to
  // the download.
  long idleKiB = StatusKiB("VmRSS:");
  // The temporary stream is flushed and closed at the end of this statement, so the reset is done
  // before the clock starts.
  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak (VmHWM) from here
  auto started = bench_support::Clock::now();
  auto request = WebRequest::GetToFile(Shared().url, out.string());
  request->Send();
  // The bound is 18000 frames, ten minutes at 30 per second. The check below also catches a
  // download that is still incomplete by then.
  engine.RunUntil([&] { return request->isDone(); }, 30 * 600);
  double seconds = Seconds(bench_support::Clock::now() - started);
  if (!request->error().empty() || request->downloadedBytes() != kFileBytes)
    throw std::runtime_error("download failed: " + request->error());
  shellSeconds = std::min(shellSeconds, seconds);
  // Keeps the worst round, unlike the times, which keep the best. A peak of 61440 KiB over an idle
  // 40960 KiB gives 20 MiB.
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
  // This is the highest peak of all rounds so far, not of this run alone.
  state.counters["peak_rss_above_idle_MiB"] = peakAboveIdleMiB;
}

// The idle shell has its engine and its web requests set up: one small request first.
void WarmUp() {
  using namespace tilehaven;
  // The file is closed at the end of the statement, so it is complete before the request below
  // asks for it.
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
  bench_support::RegisterRounds(kRounds, {{"curl -o", &BM_CurlCommandLine}, {"frame loop 30 fps", &BM_FrameLoopDownload}});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double mib = kFileBytes / (1024.0 * 1024.0);
  std::printf("\n256 MiB from nginx on loopback, best of %d:\n", kRounds);
  std::printf("  curl -o                      %8.1f MiB/s\n", mib / curlSeconds);
  std::printf("  frame loop at 30 fps         %8.1f MiB/s\n", mib / shellSeconds);
  // Both sides move the same bytes, so the inverse ratio of times is the ratio of throughputs:
  // 0.20 s for curl and 0.25 s for the loop give 0.80.
  std::printf("  ratio (target >= 0.8)        %8.2f\n", curlSeconds / shellSeconds);
  std::printf("  peak RSS above idle (< 64)   %8.1f MiB\n", peakAboveIdleMiB);
  // The static setup would keep the server object until exit, so it is destroyed here, before the
  // folder it was given is deleted.
  Shared().nginx.reset();
  fs::remove_all(Shared().folder);
  return 0;
}
