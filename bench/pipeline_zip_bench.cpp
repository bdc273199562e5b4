// A 200 MiB project archive from nginx on loopback: the shell's readiness of a project that is
// not on the device yet (the DownloadZip verdict: probe, archive download, unpack, verification
// of every file's MD5, files moved into place, sync, version recorded) on the real-time frame loop
// at 30 frames per second, against `curl -o` plus `unzip` on the same archive, and against that
// plus `md5sum` of the files and `sync -f`, which is the same work the shell does.
//
// Prints the three times and the ratios. Rounds alternate; the best of each counts.
//
// It also prints the frames of the shell's runs while the archive is unpacked, digested and
// switched in: each frame's work (from its start to its end-of-frame pass, the wait for the next
// frame not counted; target: the longest below 20 ms) and each interval from a frame's start to
// the next one's (33.3 ms when the loop holds 30 fps), as p50, p99 and maximum over the frames of
// all runs, and the median of the runs' longest; beside the longest frame of the download before
// it and `unzip` of the same archive, the stall the install was when it ran in one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "platform/component.h"
#include "platform/engine.h"
#include "platform/frame_task.h"
#include "platform/scene_object.h"
#include "platform/services/app_paths.h"
#include "platform/services/application.h"
#include "platform/services/console_log.h"
#include "resources/AssetBundleManager.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/ReadyResRequest.h"

namespace {

using namespace bench_support;

constexpr int kBundles = 20;
constexpr std::size_t kBundleBytes = 10u * 1024 * 1024;
constexpr int kRounds = 5;

double curlUnzip = 1e9, curlUnzipVerify = 1e9, shell = 1e9, unzipAlone = 1e9;
std::uint64_t shellFrames = 0;

// The install's frames of every run: each frame's work and the interval to the next frame.
struct InstallFrames {
  std::vector<double> work, intervals;
  double longestDownload = 0;
};
std::vector<InstallFrames> runs;

double Quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

double Longest(const std::vector<double>& values) { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }

// Notes when each frame's end-of-frame pass ran.
class FrameEnds : public tilehaven::Component {
 public:
  double lastEnd = 0;
};

tilehaven::FrameTask<> NoteFrameEnds(FrameEnds* ends) {
  while (true) {
    co_await tilehaven::EndOfFrame{};
    ends->lastEnd = Seconds(Clock::now().time_since_epoch());
  }
}

struct Setup {
  fs::path work;
  std::unique_ptr<Nginx> nginx;
  std::uintmax_t archiveBytes = 0;
};

Setup& Shared() {
  static Setup setup = [] {
    Setup made;
    made.work = fs::temp_directory_path() / ("tilehaven-pipeline-zip-bench-" + std::to_string(getpid()));
    PackProject(made.work, made.work / "site", kBundles, kBundleBytes, true);
    made.archiveBytes = fs::file_size(made.work / "site/Hall/1/StandaloneLinux64/Hall.zip");
    made.nginx = std::make_unique<Nginx>(made.work / "nginx", made.work / "site");
    fs::create_directories(made.work / "builtin");
    std::ofstream(made.work / "builtin/profile_setting.json")
        << R"({"profiles":[{"name":"Default","updateModel":0,"url":")" << made.nginx->Url() << R"("}]})";
    tilehaven::ConsoleLog::SetOutputEnabled(false);
    tilehaven::Application::SetTargetFrameRate(30);
    return made;
  }();
  return setup;
}

double CurlAndUnzip(bool verify) {
  fs::path out = Shared().work / "reference";
  fs::remove_all(out);
  fs::create_directories(out);
  auto started = Clock::now();
  Run({"curl", "-s", "--fail", "-o", (out / "Hall.zip").string(), Shared().nginx->Url("/Hall/1/StandaloneLinux64/Hall.zip")});
  auto unpacking = Clock::now();
  Run({"unzip", "-q", "-o", (out / "Hall.zip").string(), "-d", (out / "files").string()});
  unzipAlone = std::min(unzipAlone, Seconds(Clock::now() - unpacking));
  if (verify) Run({"sh", "-c", "md5sum \"$0\"/* > /dev/null && sync -f \"$0\"", (out / "files").string()});
  double seconds = Seconds(Clock::now() - started);
  fs::remove_all(out);
  return seconds;
}

void Shell() {
  fs::remove_all(Shared().work / "data");
  tilehaven::AppPaths::Set({Shared().work / "data", Shared().work / "builtin", Shared().work / "cache"});
  tilehaven::Engine engine(std::make_unique<tilehaven::RealClock>());
  auto& ends = tilehaven::SceneObject::Create("FrameEnds").AddComponent<FrameEnds>();
  engine.StartTask(ends, NoteFrameEnds(&ends));
  auto started = Clock::now();
  std::uint64_t firstFrame = tilehaven::Time::frameCount();
  auto ready = OrvoABManager::AssetBundleManager::ReadyRes("Hall");
  double frameStart = 0;
  bool installing = false;
  InstallFrames frames;
  engine.RunUntil(
      [&] {
        // Called before each frame: the previous frame ran from frameStart to its end-of-frame pass.
        double now = Seconds(Clock::now().time_since_epoch());
        if (frameStart > 0 && ends.lastEnd > frameStart) {
          double work = ends.lastEnd - frameStart;
          if (installing) {
            frames.work.push_back(work);
            frames.intervals.push_back(now - frameStart);
          } else {
            frames.longestDownload = std::max(frames.longestDownload, work);
          }
        }
        // The archive's download fills the first 90 % of the progress, the install the rest.
        installing = !ready->isDone() && ready->progress() >= 0.9f * 0.999f;
        frameStart = now;
        return ready->isDone();
      },
      30 * 3600);
  double seconds = Seconds(Clock::now() - started);
  if (!ready->error().empty()) throw std::runtime_error(ready->error());
  if (ready->results().empty() || ready->results()[0]->updateType != OrvoABManager::UpdateType::DownloadZip) {
    throw std::runtime_error("the readiness did not take the archive");
  }
  if (seconds < shell) {
    shell = seconds;
    shellFrames = tilehaven::Time::frameCount() - firstFrame;
  }
  runs.push_back(std::move(frames));
  fs::remove_all(Shared().work / "data");
}

void BM_CurlUnzip(benchmark::State& state) {
  for (auto _ : state) curlUnzip = std::min(curlUnzip, CurlAndUnzip(false));
}
void BM_CurlUnzipMd5Sync(benchmark::State& state) {
  for (auto _ : state) curlUnzipVerify = std::min(curlUnzipVerify, CurlAndUnzip(true));
}
void BM_ReadyResDownloadZip(benchmark::State& state) {
  for (auto _ : state) Shell();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Shared();
  bench_support::RegisterRounds(kRounds, {{"curl + unzip", &BM_CurlUnzip},
                                          {"curl + unzip + md5sum + sync", &BM_CurlUnzipMd5Sync},
                                          {"ReadyRes (DownloadZip) at 30 fps", &BM_ReadyResDownloadZip}});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double mib = static_cast<double>(Shared().archiveBytes) / (1024.0 * 1024.0);
  std::printf("\nA %.0f MiB project archive (%d bundles) from nginx on loopback, best of %d:\n", mib, kBundles, kRounds);
  std::printf("  curl -o + unzip                          %7.2f s\n", curlUnzip);
  std::printf("  curl -o + unzip + md5sum + sync -f       %7.2f s\n", curlUnzipVerify);
  std::printf("  ReadyRes (DownloadZip) at 30 fps         %7.2f s  %llu frames\n", shell, static_cast<unsigned long long>(shellFrames));
  std::printf("  ratio to curl + unzip                    %7.2f\n", curlUnzip / shell);
  std::printf("  ratio to curl + unzip + md5sum + sync    %7.2f\n", curlUnzipVerify / shell);
  std::vector<double> work, intervals, longestWork, longestInterval, longestDownload, installSeconds;
  for (const InstallFrames& run : runs) {
    double seconds = 0;
    for (double interval : run.intervals) seconds += interval;
    installSeconds.push_back(seconds);
    work.insert(work.end(), run.work.begin(), run.work.end());
    intervals.insert(intervals.end(), run.intervals.begin(), run.intervals.end());
    longestWork.push_back(Longest(run.work));
    longestInterval.push_back(Longest(run.intervals));
    longestDownload.push_back(run.longestDownload);
  }
  std::printf("\nThe install's frames (unpacking, digesting, switching, version), %zu runs, %zu frames:\n", runs.size(), work.size());
  std::printf("                                  p50      p99      max   median of the runs' max\n");
  std::printf("  work of a frame            %7.1f  %7.1f  %7.1f  %7.1f ms  (target: max < 20 ms)\n", Quantile(work, 0.5) * 1000,
              Quantile(work, 0.99) * 1000, Longest(work) * 1000, Quantile(longestWork, 0.5) * 1000);
  std::printf("  frame start to next start  %7.1f  %7.1f  %7.1f  %7.1f ms  (33.3 ms at 30 fps)\n", Quantile(intervals, 0.5) * 1000,
              Quantile(intervals, 0.99) * 1000, Longest(intervals) * 1000, Quantile(longestInterval, 0.5) * 1000);
  std::printf("  the runs' longest work     ");
  for (double longest : longestWork) std::printf(" %.1f", longest * 1000);
  std::printf(" ms\n");
  std::printf("  the install's wall time (median of the runs)          %7.2f s\n", Quantile(installSeconds, 0.5));
  std::printf("  longest frame while downloading (median of the runs)  %7.1f ms\n", Quantile(longestDownload, 0.5) * 1000);
  std::printf("  unzip of the archive alone                            %7.1f ms  (the stall of an install inside one frame)\n",
              unzipAlone * 1000);
  std::printf("  ratio of that stall to the median longest frame       %7.1f\n", unzipAlone / Quantile(longestWork, 0.5));
  Shared().nginx.reset();
  fs::remove_all(Shared().work);
  return 0;
}
