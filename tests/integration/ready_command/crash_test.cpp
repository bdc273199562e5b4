// Crash safety: `tilehaven ready` killed (SIGKILL) at many points of an update, then run again.
//
// After every kill the version file may name a version only if every file of that version is in
// place; after every rerun the project is complete at the server's version. Kill points are spread
// over time (checks, small files, verification, commit) and over the bytes of a large bundle or
// archive as its temporary file grows, so that many kills land in the middle of a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <set>
#include <thread>

#include "ready_runner.h"
#include "support/noise.h"

namespace tilehaven::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBigBytes = 16u * 1024 * 1024;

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
    return extra;
  }

  // Kills at fractions of an uninterrupted run's duration.
  void KillOverTime(int kills, const std::string& watchedTemporary, const std::string& resumedFile, std::uintmax_t fullBytes) {
    double seconds = UninterruptedSeconds();
    for (int k = 0; k < kills; ++k) {
      std::string when = "kill " + std::to_string(k) + " at " + std::to_string(seconds * (k + 0.5) / kills) + " s";
      RestoreSnapshot();
      auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds * (k + 0.5) / kills));
      RunAndKill([&] { return Clock::now() >= due; });
      std::uintmax_t kept = SizeOr0(LocalFolder("Hall") / watchedTemporary);
      ExpectVersionFileTruthful(when);
      ExpectRerunCompletes(when, resumedFile, kept, fullBytes);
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
      ExpectVersionFileTruthful(when);
      ExpectRerunCompletes(when, resumedFile, kept, fullBytes);
    }
    // Not a bound on speed: without a single kill inside the file the test would prove less.
    EXPECT_GT(midFileKills_, 0);
  }

  std::string latest_ = "2";
  int midFileKills_ = 0;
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

TEST_F(BundleUpdateCrashTest, KilledAtTenMomentsAndTwelveOffsetsOfTheLargestBundle) {
  KillOverTime(10, "hall_a.ab.tempFile", "hall_a.ab", bigBytes_);
  KillOverBytes(12, "hall_a.ab.tempFile", "hall_a.ab", bigBytes_);
}

// Nothing on the device, the project archive on the server: an archive download and install.
class ArchiveCrashTest : public CrashTest {
 protected:
  void SetUp() override {
    CrashTest::SetUp();
    latest_ = "1";
    Serve({"--delay", "5"});
    BuildProject(Hall("1", 3, true), work(), site());
    SaveSnapshot();
    archiveBytes_ = fs::file_size(site() / "Hall" / "1" / kPlatform / "Hall.zip");
  }
  std::uintmax_t archiveBytes_ = 0;
};

TEST_F(ArchiveCrashTest, KilledAtMomentsAndOffsetsOfTheArchive) {
  KillOverTime(5, "Hall.zip.tempFile", "Hall.zip", archiveBytes_);
  KillOverBytes(6, "Hall.zip.tempFile", "Hall.zip", archiveBytes_);
}

}  // namespace
}  // namespace tilehaven::test
