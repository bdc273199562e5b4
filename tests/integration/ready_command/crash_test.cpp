// Crash safety: `tilehaven ready` killed (SIGKILL) at many points of an update, then run again.
//
// After every kill the version file may name a version only if every file of that version is in
// place (an archive install: the project is absent or complete, never partly there); after every
// rerun the project is complete at the server's version and nothing else is left. Kill points are
// random moments of an uninterrupted run's duration (checks, small files, verification, commit),
// offsets of a large bundle or archive as its temporary file grows, so that kills land in the
// middle of a file, and moments of the archive's unpacking once it started.
//
// The ctest run kills a handful of times per kind; TILEHAVEN_KILL_TRIAL=N kills at N random
// moments (and N/4 offsets and unpacking moments) for the full trial, e.g. 40.
// TILEHAVEN_KILL_TRIAL_SEED replays the moments of an earlier run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "ready_runner.h"
#include "support/noise.h"

namespace tilehaven::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBigBytes = 16u * 1024 * 1024;

int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// Random moments: the ctest run's handful, or the full trial's count.
int RandomKills() { return EnvironmentNumber("TILEHAVEN_KILL_TRIAL", 3); }
int OffsetKills() { return std::max(3, RandomKills() / 4); }

ProjectSpec Hall(const std::string& version, std::uint64_t seed, bool zip) {
  ProjectSpec spec;
  spec.version = version;
  for (int i = 0; i < 2; ++i) spec.bundles["b" + std::to_string(i)]["data.txt"] = Noise(48 * 1024, seed + static_cast<std::uint64_t>(i));
  // First in the description (byte order of file names), so that kills inside it come early.
  spec.bundles["a"]["data.txt"] = Noise(kBigBytes, seed + 100);
  spec.zip = zip;
  return spec;
}

std::uintmax_t SizeOr0(const fs::path& file) {
  std::error_code status;
  std::uintmax_t size = fs::file_size(file, status);
  return status ? 0 : size;
}

class CrashTest : public ReadyCommandTest {
 protected:
  // The project as it is on disk before the run that is killed.
  void SaveSnapshot() {
    fs::remove_all(snapshot());
    if (fs::exists(data())) fs::copy(data(), snapshot(), fs::copy_options::recursive);
  }
  void RestoreSnapshot() {
    fs::remove_all(data());
    if (fs::exists(snapshot())) fs::copy(snapshot(), data(), fs::copy_options::recursive);
    fs::resize_file(requestLog(), 0);
  }
  fs::path snapshot() const { return work() / "snapshot"; }

  double UninterruptedSeconds() {
    RestoreSnapshot();
    auto started = Clock::now();
    ReadyRun run = Ready(Arguments("Hall"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return std::chrono::duration<double>(Clock::now() - started).count();
  }

  // Starts the command and kills it once `killNow` says so (or when it ended by itself).
  void RunAndKill(const std::function<bool()>& killNow) {
    ChildProcess process(Executable("tilehaven"), Arguments("Hall"), {.pipe_input = false, .pipe_output = false});
    auto giveUp = Clock::now() + std::chrono::seconds(60);
    while (process.Running() && !killNow() && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::microseconds(100));
    ::kill(process.pid(), SIGKILL);
    process.Wait(std::chrono::seconds(30));
  }

  // The version file, where there is one, vouches for every file of its version.
  void ExpectVersionFileTruthful(const std::string& when) {
    std::optional<std::string> version = LocalVersion("Hall");
    if (!version) return;
    ASSERT_TRUE(*version == "1" || *version == "2") << when << ": version file holds \"" << *version << "\"";
    EXPECT_EQ(Mismatch("Hall", *version), "") << when << ": the version file names " << *version << " over these files";
  }

  // Runs again to the end: the project is complete at the server's version.
  void ExpectRerunCompletes(const std::string& when, const std::string& resumedFile, std::uintmax_t keptBytes, std::uintmax_t fullBytes) {
    ReadyRun rerun = Ready(Arguments("Hall"));
    ASSERT_EQ(rerun.exitCode, 0) << when << "\n" << rerun.out << rerun.err;
    EXPECT_EQ(LocalVersion("Hall"), latest_) << when;
    EXPECT_EQ(Mismatch("Hall", latest_), "") << when;
    EXPECT_EQ(Leftovers(), "") << when << ": temporary files, archives or staging folders left behind";
    if (keptBytes > 0 && keptBytes < fullBytes) {
      ++midFileKills_;
      bool resumed = false;
      for (const LoggedRequest& request : RequestsFor(ReadRequestLog(requestLog()), "/" + resumedFile)) {
        resumed |= request.method == "GET" && request.range == "bytes=" + std::to_string(keptBytes) + "-";
      }
      EXPECT_TRUE(resumed) << when << ": the rerun should continue " << resumedFile << " from byte " << keptBytes;
    }
  }

  // Names in the project folder beyond its description's files, the description and the version file.
  std::string Leftovers() const {
    std::set<std::string> expected{"project_build_info.json", "version.txt"};
    for (const auto& bundle : ReadDescription(site() / "Hall" / latest_ / kPlatform).bundleInfos) expected.insert(bundle.bundleName);
    std::string extra;
    for (const auto& entry : fs::directory_iterator(LocalFolder("Hall"))) {
      std::string name = entry.path().filename().string();
      // An atomic write killed half way may leave its temporary "<name>.tmp.<pid>.<n>"; it is never read.
      if (!expected.contains(name) && !std::regex_match(name, std::regex(R"(.+\.tmp\.[0-9]+\.[0-9]+)"))) extra += name + " ";
    }
    for (const auto& entry : fs::directory_iterator(LocalFolder("Hall").parent_path())) {
      if (entry.path().filename() != kPlatform) extra += entry.path().filename().string() + " ";
    }
    return extra;
  }

  // Kills at random moments of an uninterrupted run's duration.
  void KillOverTime(int kills, const std::string& watchedTemporary, const std::string& resumedFile, std::uintmax_t fullBytes) {
    double seconds = UninterruptedSeconds();
    std::uniform_real_distribution<double> moment(0.0, seconds);
    for (int k = 0; k < kills; ++k) {
      double at = moment(random_);
      std::string when = "kill " + std::to_string(k) + " at " + std::to_string(at) + " s of " + std::to_string(seconds) + " (seed " +
                         std::to_string(seed_) + ")";
      RestoreSnapshot();
      auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at));
      RunAndKill([&] { return Clock::now() >= due; });
      std::uintmax_t kept = SizeOr0(LocalFolder("Hall") / watchedTemporary);
      ExpectStateAfterKill(when);
      ExpectRerunCompletes(when, resumedFile, kept, fullBytes);
    }
  }

  // What a kill may leave: the version file vouching for its files; for an archive install, the
  // project absent or complete.
  void ExpectStateAfterKill(const std::string& when) {
    ExpectVersionFileTruthful(when);
    if (!wholeOrNothing_) return;
    std::error_code status;
    if (fs::exists(LocalFolder("Hall") / "project_build_info.json", status)) {
      EXPECT_EQ(Mismatch("Hall", latest_), "") << when << ": the archive's project is there, but not whole";
    } else {
      for (const auto& bundle : ReadDescription(site() / "Hall" / latest_ / kPlatform).bundleInfos) {
        EXPECT_FALSE(fs::exists(LocalFolder("Hall") / bundle.bundleName, status))
            << when << ": " << bundle.bundleName << " without the rest";
      }
    }
  }

  // Kills once the temporary file has grown past offsets spread over the file.
  void KillOverBytes(int kills, const std::string& watchedTemporary, const std::string& resumedFile, std::uintmax_t fullBytes) {
    for (int k = 0; k < kills; ++k) {
      std::uintmax_t offset = fullBytes * static_cast<std::uintmax_t>(k + 1) / static_cast<std::uintmax_t>(kills + 1);
      std::string when = "kill " + std::to_string(k) + " past byte " + std::to_string(offset);
      RestoreSnapshot();
      fs::path temporary = LocalFolder("Hall") / watchedTemporary;
      RunAndKill([&] { return SizeOr0(temporary) >= offset; });
      std::uintmax_t kept = SizeOr0(temporary);
      ExpectStateAfterKill(when);
      ExpectRerunCompletes(when, resumedFile, kept, fullBytes);
    }
    // Not a bound on speed: without a single kill inside the file the test would prove less.
    EXPECT_GT(midFileKills_, 0);
  }

  // Kills at random moments after the archive's unpacking began (its staging folder appeared).
  void KillWhileUnpacking(int kills) {
    fs::path staging = LocalFolder("Hall").parent_path() / (std::string(kPlatform) + ".unpacking");
    std::uniform_int_distribution<int> delayMicroseconds(0, 150000);
    int landed = 0;
    for (int k = 0; k < kills; ++k) {
      int delay = delayMicroseconds(random_);
      std::string when =
          "kill " + std::to_string(k) + " " + std::to_string(delay) + " us into the unpacking (seed " + std::to_string(seed_) + ")";
      RestoreSnapshot();
      std::optional<Clock::time_point> due;
      RunAndKill([&] {
        std::error_code status;
        if (!due && fs::exists(staging, status)) due = Clock::now() + std::chrono::microseconds(delay);
        return due && Clock::now() >= *due;
      });
      landed += due ? 1 : 0;
      ExpectStateAfterKill(when);
      ExpectRerunCompletes(when, "Hall.zip", 0, 0);
    }
    EXPECT_GT(landed, 0) << "no kill came after the unpacking began";
  }

  std::string latest_ = "2";
  bool wholeOrNothing_ = false;
  int midFileKills_ = 0;
  std::uint32_t seed_ =
      static_cast<std::uint32_t>(EnvironmentNumber("TILEHAVEN_KILL_TRIAL_SEED", static_cast<int>(std::random_device{}() >> 1)));
  std::mt19937 random_{seed_};
};

// Version 1 installed, version 2 (every bundle changed) on the server: a bundle update.
class BundleUpdateCrashTest : public CrashTest {
 protected:
  void SetUp() override {
    CrashTest::SetUp();
    Serve({"--delay", "5"});  // every answer a little late, so that the run spreads over time
    BuildProject(Hall("1", 1, false), work(), site());
    ReadyRun install = Ready(Arguments("Hall"));
    ASSERT_EQ(install.exitCode, 0) << install.err;
    SaveSnapshot();
    BuildProject(Hall("2", 2, false), work(), site());
    bigBytes_ = fs::file_size(site() / "Hall" / "2" / kPlatform / "hall_a.ab");
  }
  std::uintmax_t bigBytes_ = 0;
};

TEST_F(BundleUpdateCrashTest, KilledAtRandomMomentsAndOffsetsOfTheLargestBundle) {
  KillOverTime(RandomKills(), "hall_a.ab.tempFile", "hall_a.ab", bigBytes_);
  KillOverBytes(OffsetKills(), "hall_a.ab.tempFile", "hall_a.ab", bigBytes_);
}

// Nothing on the device, the project archive on the server: an archive download and install.
class ArchiveCrashTest : public CrashTest {
 protected:
  void SetUp() override {
    CrashTest::SetUp();
    latest_ = "1";
    wholeOrNothing_ = true;
    Serve({"--delay", "5"});
    BuildProject(Hall("1", 3, true), work(), site());
    SaveSnapshot();
    archiveBytes_ = fs::file_size(site() / "Hall" / "1" / kPlatform / "Hall.zip");
  }
  std::uintmax_t archiveBytes_ = 0;
};

TEST_F(ArchiveCrashTest, KilledAtRandomMomentsOffsetsAndWhileUnpacking) {
  KillOverTime(RandomKills(), "Hall.zip.tempFile", "Hall.zip", archiveBytes_);
  KillOverBytes(OffsetKills(), "Hall.zip.tempFile", "Hall.zip", archiveBytes_);
  KillWhileUnpacking(OffsetKills());
}

}  // namespace
}  // namespace tilehaven::test
