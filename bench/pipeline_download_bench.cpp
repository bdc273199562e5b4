// A 1000-bundle project of 16 KiB bundles from nginx on loopback: one keep-alive curl fetching
// the same URLs, against the shell's list download and its whole readiness (Download verdict,
// verification included), both on the real-time frame loop at the shell's 30 frames per second.
//
// Prints both times, their ratios and the files per frame. Files download one after another and
// a request completes only at a frame's start, so the list download is bound by the frame rate,
// not by the network: about one file per frame. The readiness adds the verification check, whose
// digests take about two frames per bundle.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench_support.h"
#include "platform/engine.h"
#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "platform/services/console_log.h"
#include "resources/AssetBundleManager.h"
#include "resources/records/ProjectBuildInfo.h"
#include "resources/requests/DownloadFilesRequest.h"
#include "resources/requests/ReadyResRequest.h"

namespace {

using namespace bench_support;
using tilehaven::Engine;

constexpr int kBundles = 1000;
constexpr std::size_t kBundleBytes = 16 * 1024;
constexpr int kFramesPerSecond = 30;

struct Figures {
  double seconds = 0;
  std::uint64_t frames = 0;
};

Figures curlRun, listRun, readyRun;

struct Setup {
  fs::path work;
  fs::path site;
  std::unique_ptr<Nginx> nginx;
  std::vector<std::string> names;  // the bundle files
};

Setup& Shared() {
  static Setup setup = [] {
    Setup made;
    made.work = fs::temp_directory_path() / ("tilehaven-pipeline-download-bench-" + std::to_string(getpid()));
    made.site = made.work / "site";
    PackProject(made.work, made.site, kBundles, kBundleBytes, false);
    auto description = OrvoABManager::ProjectBuildInfo::FromFile(made.site / "Hall/1/StandaloneLinux64/project_build_info.json");
    for (const auto& bundle : description.value().bundleInfos) {
      if (bundle.bundleName != "StandaloneLinux64") made.names.push_back(bundle.bundleName);
    }
    made.nginx = std::make_unique<Nginx>(made.work / "nginx", made.site);
    fs::create_directories(made.work / "builtin");
    std::ofstream(made.work / "builtin/profile_setting.json")
        << R"({"profiles":[{"name":"Default","updateModel":0,"url":")" << made.nginx->Url() << R"("}]})";
    tilehaven::ConsoleLog::SetOutputEnabled(false);  // one line per handler otherwise
    tilehaven::Application::SetTargetFrameRate(kFramesPerSecond);
    return made;
  }();
  return setup;
}

std::string BundleUrl(const std::string& name) { return Shared().nginx->Url("/Hall/1/StandaloneLinux64/" + name); }

void Curl() {
  fs::path out = Shared().work / "curl";
  fs::create_directories(out);
  fs::path config = Shared().work / "curl.config";
  {
    std::ofstream lines(config);
    for (const std::string& name : Shared().names) {
      lines << "url = \"" << BundleUrl(name) << "\"\noutput = \"" << (out / name).string() << "\"\n";
    }
  }
  auto started = Clock::now();
  Run({"curl", "-s", "--fail", "-K", config.string()});
  curlRun.seconds = Seconds(Clock::now() - started);
  fs::remove_all(out);
}

template <class Request>
Figures RunFrames(Engine& engine, const std::shared_ptr<Request>& request) {
  Figures figures;
  auto started = Clock::now();
  std::uint64_t firstFrame = tilehaven::Time::frameCount();
  engine.RunUntil([&] { return request->isDone(); }, kFramesPerSecond * 3600);
  figures.seconds = Seconds(Clock::now() - started);
  figures.frames = tilehaven::Time::frameCount() - firstFrame;
  if (!request->error().empty()) throw std::runtime_error(request->error());
  return figures;
}

void DownloadList() {
  fs::path out = Shared().work / "list";
  tilehaven::AppPaths::Set({Shared().work / "data", Shared().work / "builtin", Shared().work / "cache"});
  Engine engine(std::make_unique<tilehaven::RealClock>());
  std::vector<OrvoABManager::DownloadObjectInfo> files;
  for (const std::string& name : Shared().names) files.emplace_back(BundleUrl(name), (out / name).string(), kBundleBytes);
  listRun = RunFrames(engine, OrvoABManager::DownloadFilesRequest::DownloadFiles(std::move(files)));
  fs::remove_all(out);
}

void ReadyDownload() {
  fs::remove_all(Shared().work / "data");
  tilehaven::AppPaths::Set({Shared().work / "data", Shared().work / "builtin", Shared().work / "cache"});
  Engine engine(std::make_unique<tilehaven::RealClock>());
  readyRun = RunFrames(engine, OrvoABManager::AssetBundleManager::ReadyRes("Hall"));
  fs::remove_all(Shared().work / "data");
}

void BM_CurlKeepAlive(benchmark::State& state) {
  for (auto _ : state) Curl();
}
void BM_DownloadFiles(benchmark::State& state) {
  for (auto _ : state) DownloadList();
  state.counters["frames"] = static_cast<double>(listRun.frames);
}
void BM_ReadyResDownload(benchmark::State& state) {
  for (auto _ : state) ReadyDownload();
  state.counters["frames"] = static_cast<double>(readyRun.frames);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Shared();
  bench_support::RegisterRounds(1, {{"curl keep-alive, 1000 URLs", &BM_CurlKeepAlive},
                                    {"DownloadFiles at 30 fps", &BM_DownloadFiles},
                                    {"ReadyRes (Download) at 30 fps", &BM_ReadyResDownload}});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%d bundles of %zu KiB from nginx on loopback:\n", kBundles, kBundleBytes / 1024);
  std::printf("  curl, one keep-alive process        %8.2f s\n", curlRun.seconds);
  std::printf("  DownloadFiles at %d fps             %8.2f s  %6llu frames  %5.2f files per frame  ratio %.3f\n", kFramesPerSecond,
              listRun.seconds, static_cast<unsigned long long>(listRun.frames), static_cast<double>(kBundles) / listRun.frames,
              curlRun.seconds / listRun.seconds);
  std::printf("  ReadyRes (Download) at %d fps       %8.2f s  %6llu frames  ratio %.3f\n", kFramesPerSecond, readyRun.seconds,
              static_cast<unsigned long long>(readyRun.frames), curlRun.seconds / readyRun.seconds);
  Shared().nginx.reset();
  fs::remove_all(Shared().work);
  return 0;
}
