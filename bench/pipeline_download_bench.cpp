// Bundle updates from nginx on loopback against the reference tools, on the real-time frame loop at
// the shell's 30 frames per second, with the frames each stage of the readiness takes:
//   - 1000 bundles of 16 KiB: one keep-alive curl fetching the same URLs, against DownloadFiles
//     alone and a fresh ReadyRes (Download verdict, verification included); target: ReadyRes at
//     0.5 of curl's files per second or better;
//   - 200 bundles of 256 KiB, the same comparison;
//   - one bundle of 256 MiB: curl + md5sum of the same file against a fresh ReadyRes (target 0.8);
//   - the 1000-bundle project once it is current: ReadyRes (target: under 0.15 s).
// Rounds interleave the contenders; the medians count. The stages: "check" until the first download,
// "download" while a file download runs, "verify" the verifying check and the version record.
// Each contender is timed from its start to its completion: the shell from the request to the end
// of the frame it completed in, curl without its process start (the shell's is not counted either).
// A filter packs only the sites its contenders use; TILEHAVEN_BENCH_TRACE=1 prints every frame of
// a readiness (its time, its work, the transfers and keyed requests running at its end).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "platform/services/console_log.h"
#include "platform/web/transfer_pump.h"
#include "resources/AssetBundleManager.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/requests/DownloadFilesRequest.h"
#include "resources/requests/ReadyResRequest.h"

namespace {

using namespace bench_support;
using tilehaven::Engine;

constexpr int kFramesPerSecond = 30;
constexpr int kRounds = 3;

struct Figures {
  double seconds = 0;
  std::uint64_t frames = 0;
  std::uint64_t check = 0, download = 0, verify = 0;  // frames per stage of a readiness
  long peakKiB = 0;                                   // resident memory above the start, at its highest
  double processStart = 0;                            // a reference process's start, not counted in `seconds`
};

// A packed project served by its own nginx.
struct Site {
  int bundles;
  std::size_t bundleBytes;
  fs::path work;
  std::unique_ptr<Nginx> nginx;
  std::vector<std::string> names;
  std::vector<std::int64_t> lengths;  // as the description lists them

  Site(const char* label, int count, std::size_t size) : bundles(count), bundleBytes(size) {
    work = fs::temp_directory_path() / ("tilehaven-pipeline-download-bench-" + std::string(label) + "-" + std::to_string(getpid()));
    PackProject(work, work / "site", count, size, false);
    auto description = OrvoABManager::ProjectBuildInfo::FromFile(work / "site/Hall/1/StandaloneLinux64/project_build_info.json");
    for (const auto& bundle : description.value().bundleInfos) {
      if (bundle.bundleName == "StandaloneLinux64") continue;
      names.push_back(bundle.bundleName);
      lengths.push_back(bundle.bundleSize);
    }
    nginx = std::make_unique<Nginx>(work / "nginx", work / "site");
    fs::create_directories(work / "builtin");
    std::ofstream(work / "builtin/profile_setting.json")
        << R"({"profiles":[{"name":"Default","updateModel":0,"url":")" << nginx->Url() << R"("}]})";
  }
  ~Site() {
    nginx.reset();
    fs::remove_all(work);
  }
  std::string Url(const std::string& name) const { return nginx->Url("/Hall/1/StandaloneLinux64/" + name); }
  // A fresh start of the shell on this site: the resource manager initialises again and reads this
  // site's profile (kept from an earlier run it would go on asking the first site's server).
  void Start() const {
    tilehaven::ResetProcessState();
    tilehaven::ConsoleLog::SetOutputEnabled(false);  // one line per handler otherwise
    tilehaven::Application::SetTargetFrameRate(kFramesPerSecond);
    tilehaven::AppPaths::Set({work / "data", work / "builtin", work / "cache"});
  }
};

std::map<std::string, std::vector<Figures>> runs;
std::unique_ptr<Site> small, medium, large;

// Sites are packed when a contender first needs one, so that a filtered run packs only its own.
Site& Need(std::unique_ptr<Site>& site, const char* label, int count, std::size_t size) {
  if (!site) site = std::make_unique<Site>(label, count, size);
  return *site;
}
Site& Small() { return Need(small, "small", 1000, 16 * 1024); }
Site& Medium() { return Need(medium, "medium", 200, 256 * 1024); }
Site& Large() { return Need(large, "large", 1, 256u * 1024 * 1024); }

// With TILEHAVEN_BENCH_TRACE set, every frame of a readiness prints its stage, its time and the
// keyed requests running at its end.
const bool kTrace = std::getenv("TILEHAVEN_BENCH_TRACE") != nullptr;

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// ---- contenders -------------------------------------------------------------------------

Figures Curl(const Site& site, bool digest) {
  fs::path out = site.work / "curl";
  fs::create_directories(out);
  fs::path config = site.work / "curl.config";
  {
    std::ofstream lines(config);
    for (const std::string& name : site.names)
      lines << "url = \"" << site.Url(name) << "\"\noutput = \"" << (out / name).string() << "\"\n";
  }
  // The shell is timed from the request to its completion, without its process start; so is curl:
  // the same process fetching nothing is timed just before and taken off.
  auto idle = Clock::now();
  Run({"curl", "-s", "--fail", "-o", "/dev/null", "file:///dev/null"});
  Clock::duration processStart = Clock::now() - idle;
  auto started = Clock::now();
  Run({"curl", "-s", "--fail", "-K", config.string()});
  if (digest) {
    std::vector<std::string> words{"md5sum"};
    for (const std::string& name : site.names) words.push_back((out / name).string());
    words.insert(words.begin(), {"sh", "-c", "exec \"$0\" \"$@\" >/dev/null"});
    if (Wait(Spawn(words)) != 0) throw std::runtime_error("md5sum failed");
  }
  Figures figures;
  figures.seconds = Seconds(Clock::now() - started - processStart);
  figures.processStart = Seconds(processStart);
  fs::remove_all(out);
  return figures;
}

// Runs frames until `done`, timing from now to the end of the frame in which it became true: the
// wait for the frame after that belongs to nobody (a curl process is timed up to its exit).
// `beforeFrame` sees each frame before it runs.
void RunTimed(Engine& engine, const std::function<bool()>& done, Figures& figures, const std::function<void()>& beforeFrame = {}) {
  auto started = Clock::now();
  std::uint64_t first = tilehaven::Time::frameCount();
  bool finished = false;
  std::uint64_t hook = engine.AddPresentationHook([&] {
    if (kTrace) {
      std::map<std::string, int> running;
      for (const auto& entry : OrvoABManager::AssetBundleManager::async_cache) ++running[entry.first.substr(0, entry.first.find(':'))];
      double work = (engine.clock().Now() - tilehaven::Time::realtimeSinceStartup()) * 1000;
      std::printf("  frame %3llu %7.1f ms (%5.1f ms of work, %zu transfers):",
                  static_cast<unsigned long long>(tilehaven::Time::frameCount() - first), Seconds(Clock::now() - started) * 1000, work,
                  tilehaven::TransferPump::Instance().activeCount());
      for (const auto& [kind, count] : running) std::printf(" %s x%d", kind.c_str(), count);
      std::printf("\n");
    }
    if (finished || !done()) return;
    finished = true;
    figures.seconds = Seconds(Clock::now() - started);
    figures.frames = tilehaven::Time::frameCount() - first;
  });
  engine.RunUntil(
      [&] {
        if (finished) return true;
        if (beforeFrame) beforeFrame();
        return false;
      },
      kFramesPerSecond * 3600);
  engine.RemovePresentationHook(hook);
  if (!finished) throw std::runtime_error("the contender did not finish within an hour of frames");
}

Figures DownloadList(const Site& site) {
  fs::path out = site.work / "list";
  site.Start();
  Engine engine(std::make_unique<tilehaven::RealClock>());
  std::vector<OrvoABManager::DownloadObjectInfo> files;
  for (std::size_t i = 0; i < site.names.size(); ++i) {
    files.emplace_back(site.Url(site.names[i]), (out / site.names[i]).string(), site.lengths[i]);
  }
  auto list = OrvoABManager::DownloadFilesRequest::DownloadFiles(std::move(files));
  Figures figures;
  RunTimed(
      engine, [&] { return list->isDone(); }, figures);
  if (!list->error().empty()) throw std::runtime_error(list->error());
  fs::remove_all(out);
  return figures;
}

// A readiness of the site's project, from an empty data directory unless `keep`.
Figures Ready(const Site& site, bool keep) {
  if (!keep) fs::remove_all(site.work / "data");
  site.Start();
  Engine engine(std::make_unique<tilehaven::RealClock>());
  long before = ResidentKiB();
  Figures figures;
  bool downloaded = false;
  std::shared_ptr<OrvoABManager::ReadyResRequest> ready = OrvoABManager::AssetBundleManager::ReadyRes("Hall");
  RunTimed(
      engine, [&] { return ready->isDone(); }, figures,
      [&] {
        // The frame about to run belongs to the stage the request is in now: a file download runs
        // while the list does (its current file is a keyed request).
        bool downloading =
            std::any_of(OrvoABManager::AssetBundleManager::async_cache.begin(), OrvoABManager::AssetBundleManager::async_cache.end(),
                        [](const auto& entry) { return entry.first.rfind("DownloadFileRequest:", 0) == 0; });
        downloaded = downloaded || downloading;
        std::uint64_t& stage = downloading ? figures.download : downloaded ? figures.verify : figures.check;
        ++stage;
        figures.peakKiB = std::max(figures.peakKiB, ResidentKiB() - before);
      });
  if (!ready->error().empty()) throw std::runtime_error(ready->error());
  return figures;
}

Figures CurlSmall() { return Curl(Small(), false); }
Figures ListSmall() { return DownloadList(Small()); }
Figures ReadySmall() { return Ready(Small(), false); }
Figures ReadyCurrent() {
  Ready(Small(), false);
  return Ready(Small(), true);
}
Figures CurlMedium() { return Curl(Medium(), false); }
Figures ReadyMedium() { return Ready(Medium(), false); }
Figures CurlLarge() { return Curl(Large(), true); }
Figures ReadyLarge() { return Ready(Large(), false); }

struct Contender {
  const char* name;
  Figures (*measure)();
  Site& (*site)();  // packed before the timed run
};
constexpr Contender kContenders[] = {
    {"curl 1000x16KiB", &CurlSmall, &Small},      {"DownloadFiles 1000x16KiB", &ListSmall, &Small},
    {"ReadyRes 1000x16KiB", &ReadySmall, &Small}, {"ReadyRes up to date", &ReadyCurrent, &Small},
    {"curl 200x256KiB", &CurlMedium, &Medium},    {"ReadyRes 200x256KiB", &ReadyMedium, &Medium},
    {"curl+md5sum 256MiB", &CurlLarge, &Large},   {"ReadyRes 256MiB", &ReadyLarge, &Large},
};

template <int N>
void Bench(benchmark::State& state) {
  kContenders[N].site();
  Figures figures;
  for (auto _ : state) figures = kContenders[N].measure();
  state.counters["frames"] = static_cast<double>(figures.frames);
  runs[kContenders[N].name].push_back(figures);
}

// ---- the summary ------------------------------------------------------------------------

Figures Median(std::vector<Figures> all) {
  std::sort(all.begin(), all.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
  return all.empty() ? Figures{} : all[all.size() / 2];
}

void Line(const char* what, const Figures& ours, double reference, const char* against) {
  if (ours.seconds <= 0) return;  // filtered out
  std::printf("  %-34s %8.3f s  %5llu frames", what, ours.seconds, static_cast<unsigned long long>(ours.frames));
  if (ours.check + ours.download + ours.verify > 0) {
    std::printf("  (check %llu, download %llu, verify %llu; +%ld MiB)", static_cast<unsigned long long>(ours.check),
                static_cast<unsigned long long>(ours.download), static_cast<unsigned long long>(ours.verify), ours.peakKiB / 1024);
  }
  if (ours.processStart > 0) std::printf("  (its process start, %.3f s, not counted)", ours.processStart);
  if (reference > 0) std::printf("  ratio %.2f of %s", reference / ours.seconds, against);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tilehaven::ConsoleLog::SetOutputEnabled(false);  // one line per handler otherwise
  tilehaven::Application::SetTargetFrameRate(kFramesPerSecond);
  bench_support::RegisterRounds(kRounds, {{kContenders[0].name, &Bench<0>},
                                          {kContenders[1].name, &Bench<1>},
                                          {kContenders[2].name, &Bench<2>},
                                          {kContenders[3].name, &Bench<3>},
                                          {kContenders[4].name, &Bench<4>},
                                          {kContenders[5].name, &Bench<5>},
                                          {kContenders[6].name, &Bench<6>},
                                          {kContenders[7].name, &Bench<7>}});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto median = [](const char* name) { return Median(runs[name]); };
  std::printf("\nnginx on loopback, medians of %d interleaved rounds, frame loop at %d fps:\n", kRounds, kFramesPerSecond);
  double curlSmall = median("curl 1000x16KiB").seconds;
  std::printf("1000 bundles of 16 KiB\n");
  Line("curl, one keep-alive process", median("curl 1000x16KiB"), 0, "");
  Line("DownloadFiles", median("DownloadFiles 1000x16KiB"), curlSmall, "curl (target 0.5)");
  Line("ReadyRes, fresh", median("ReadyRes 1000x16KiB"), curlSmall, "curl (target 0.5)");
  Line("ReadyRes, up to date", median("ReadyRes up to date"), 0, "");
  std::printf("  up to date target: under 0.150 s\n");
  std::printf("200 bundles of 256 KiB\n");
  Line("curl, one keep-alive process", median("curl 200x256KiB"), 0, "");
  Line("ReadyRes, fresh", median("ReadyRes 200x256KiB"), median("curl 200x256KiB").seconds, "curl");
  std::printf("one bundle of 256 MiB\n");
  Line("curl + md5sum", median("curl+md5sum 256MiB"), 0, "");
  Line("ReadyRes, fresh", median("ReadyRes 256MiB"), median("curl+md5sum 256MiB").seconds, "curl + md5sum (target 0.8)");
  small.reset();
  medium.reset();
  large.reset();
  return 0;
}
