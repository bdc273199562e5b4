// FileMD5Request against `openssl dgst -md5` on a 256 MiB file.
//
// The request reads the file over frames (blocks of a 200th of its length, a frame after every
// 15 blocks); frames under the manual clock cost nothing, so this measures the reading and the
// digest themselves. Both run on a warm page cache. Printed at the end: the request's throughput
// as a share of openssl's (target: at least 0.9).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/process_reset.h"
#include "resources/OrvoABTools.h"
#include "resources/requests/FileMD5Request.h"

namespace {

constexpr std::size_t kFileSize = 256u * 1024u * 1024u;

// Patterned content (not sparse), written once and kept in the temporary directory.
const std::filesystem::path& BenchFile() {
  static const std::filesystem::path path = [] {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "tilehaven_bench_md5_256m.bin";
    std::error_code status;
    if (std::filesystem::file_size(file, status) != kFileSize) {
      std::vector<char> block(1024 * 1024);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      for (std::size_t written = 0; written < kFileSize; written += block.size()) {
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(((written + i) * 7 + 3) % 251);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    return file;
  }();
  return path;
}

void FileMD5RequestManualClock(benchmark::State& state) {
  const std::string path = BenchFile().string();
  std::string digest;
  for (auto _ : state) {
    tilehaven::ResetProcessState();
    tilehaven::Engine engine;
    auto request = OrvoABManager::OrvoABTools::CaculateFileMD5(path);
    while (!request->isDone()) engine.RunFrame();
    if (!request->error().empty()) state.SkipWithError(request->error().c_str());
    digest = request->md5;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  state.SetLabel(digest);
}
BENCHMARK(FileMD5RequestManualClock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void OpensslDgstMd5(benchmark::State& state) {
  const std::string command = "openssl dgst -md5 '" + BenchFile().string() + "'";
  std::string output;
  for (auto _ : state) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
      state.SkipWithError("cannot run openssl");
      return;
    }
    char buffer[256];
    output.clear();
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    if (::pclose(pipe) != 0) state.SkipWithError("openssl dgst failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
  std::size_t equals = output.rfind("= ");
  if (equals != std::string::npos) state.SetLabel(output.substr(equals + 2, 32));
}
BENCHMARK(OpensslDgstMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The console output, plus the time per iteration of each benchmark for the ratio: the median
// under --benchmark_repetitions (never the mean or the standard deviation), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.run_name.function_name;
      const double time = run.GetAdjustedRealTime() / 1000.0;
      if (run.run_type == Run::RT_Iteration) {
        if (!medians.contains(name)) seconds[name] = time;
      } else if (run.aggregate_name == "median") {
        medians[name] = true;
        seconds[name] = time;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  std::map<std::string, bool> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BenchFile();  // written before anything is timed
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double ours = 0;
  double openssl = 0;
  for (const auto& [name, seconds] : reporter.seconds) {
    if (name.starts_with("FileMD5RequestManualClock")) ours = seconds;
    if (name.starts_with("OpensslDgstMd5")) openssl = seconds;
  }
  if (ours > 0 && openssl > 0) {
    std::printf("FileMD5Request throughput / openssl dgst -md5: %.3f (target >= 0.9)\n", openssl / ours);
  }
  return 0;
}
