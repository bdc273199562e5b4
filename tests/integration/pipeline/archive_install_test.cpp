// Archive installs: all or nothing, size caps against bombs and lying sizes, unlisted entries,
// work spread over frames, and no leftovers after a stopped install.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "pipeline_fixture.h"
#include "raw_zip.h"
#include "resources/archive_limits.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"
#include "support/noise.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::AssetBundleManager;
using OrvoABManager::BundleInfo;
using OrvoABManager::CheckUpdateResult;
using OrvoABManager::ProjectBuildInfo;
using OrvoABManager::UpdateType;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Drives archive installs of one project against a server folder on disk and then looks at what is
// left in the local folder. BuildProject fills the server folder, PackedEntries turns that version
// into archive entries, and a test writes them to Hall.zip, spoiled or not. ApplyArchive then
// turns frames until the request is done, so the version must be built and its archive written
// before that call. Results are judged by comparing bytes with the server's version, by the local
// version file and by Leftovers.
class ArchiveInstallTest : public PipelineTest {
 protected:
  fs::path ServerFolder(const std::string& version) const { return ServerProjectFolder(site(), "Hall", version); }
  fs::path ProjectParent() const { return LocalFolder("Hall").parent_path(); }

  // The packed files of a version as archive entries: every listed bundle, then the description.
  Entries PackedEntries(const std::string& version) const {
    // The order matters to the callers: the first entry is the first listed bundle, the last entry
    // is the description, and the one before it is the last listed bundle.
    Entries entries;
    for (const BundleInfo& bundle : ReadDescription(ServerFolder(version)).bundleInfos) {
      entries.emplace_back(bundle.bundleName, ReadFileBytes(ServerFolder(version) / bundle.bundleName).value());
    }
    entries.emplace_back("project_build_info.json", ReadFileBytes(ServerFolder(version) / "project_build_info.json").value());
    return entries;
  }

  // Version 1 installed bundle by bundle (the server offers no archive yet).
  void InstallVersion1() {
    BuildProject(ManyBundles("Hall", "1", 3, 3000, 0), work(), site());
    auto install = AssetBundleManager::UpdateOrDownloadRes("Hall");
    // ASSERT_TRUE returns from this helper only, which is why the helper returns void; a failure
    // here is recorded but does not stop the calling test.
    ASSERT_TRUE(Run(install));
    ASSERT_EQ(install->error(), "");
  }

  // Applies a DownloadZip verdict for `version`, whose archive the server holds.
  std::shared_ptr<OrvoABManager::UpdateOrDownloadResRequest> ApplyArchive(const std::string& version,
                                                                          const std::function<void()>& eachFrame = {}) {
    // The verdict is filled in by hand instead of coming from an update check, so the request
    // takes the archive path at once. The install's error is not checked here, because some
    // callers expect one.
    auto result = std::make_shared<CheckUpdateResult>("Hall");
    result->updateType = UpdateType::DownloadZip;
    result->version = version;
    result->updateSize = static_cast<std::int64_t>(fs::file_size(ServerFolder(version) / "Hall.zip"));
    auto update = AssetBundleManager::UpdateOrDownloadRes(result);
    EXPECT_TRUE(Run(update, eachFrame));
    return update;
  }

  // Names beside the project's folder and in it that no project lists.
  std::string Leftovers() const {
    // Empty means clean. Both iterators throw when their folder is absent, so the project's folder
    // has to exist even after a first install that failed.
    std::string extra;
    for (const auto& entry : fs::directory_iterator(ProjectParent())) {
      if (entry.path().filename() != kPlatform) extra += entry.path().filename().string() + " ";
    }
    for (const auto& entry : fs::directory_iterator(LocalFolder("Hall"))) {
      std::string name = entry.path().filename().string();
      if (name == "Hall.zip" || name.ends_with(".tempFile")) extra += name + " ";
    }
    return extra;
  }
};

// Works on a copy, so the caller's description keeps its values. A name that is not listed changes
// nothing.
ProjectBuildInfo WithBundle(ProjectBuildInfo info, const std::string& name, const std::function<void(BundleInfo&)>& change) {
  for (BundleInfo& bundle : info.bundleInfos) {
    if (bundle.bundleName == name) change(bundle);
  }
  return info;
}

// libzip refuses to write one name twice: a placeholder of '#'s is written and then turned into
// the first entry's name in the archive's bytes.
std::string RepeatOf(const std::string& name) { return std::string(name.size(), '#'); }

// A zip holds each entry's name twice, in the local header and in the central directory, so the
// loop goes on until no placeholder is left. The replacement has the same length (ten '#'s for
// hall_b0.ab), which keeps every offset and recorded name length valid. Entries without a
// placeholder normally pass through unchanged.
void WriteZipRepeatingNames(const fs::path& path, const Entries& entries) {
  WriteRawZip(path, entries);
  std::string bytes = ReadFileBytes(path).value();
  const std::string& name = entries.front().first;
  for (std::size_t at = bytes.find(RepeatOf(name)); at != std::string::npos; at = bytes.find(RepeatOf(name), at)) {
    bytes.replace(at, name.size(), name);
  }
  files::WriteText(path, bytes);
}

// Changes the bytes but keeps the entry's position, on which the cases and the renaming of the
// first entry rely.
void Replace(Entries& entries, const std::string& name, const std::string& bytes) {
  for (auto& [entryName, entryBytes] : entries) {
    if (entryName == name) entryBytes = bytes;
  }
}

// All cases run against the same installed version 1, so each one also starts from whatever the
// failed install before it left behind. The last part shows that version 2 can still be installed
// after all those failures.
TEST_F(ArchiveInstallTest, AFailingInstallLeavesTheInstalledVersionWholeAndItsVersionFile) {
  // `spoil` gets the entries and the unspoiled description of version 2; `error` is a fragment
  // looked for in the message, not the whole text.
  struct Case {
    const char* what;
    std::function<void(Entries&, const ProjectBuildInfo&)> spoil;
    const char* error;
  };
  // Spoiling happens before the zip is written, so the archive's own checksums fit the spoiled
  // bytes. In the digest case one flipped bit in byte 10 leaves the size as it was, so only the
  // MD5 can tell the difference; index size() - 2 is the last bundle, because the description
  // comes last.
  const std::vector<Case> cases = {
      {"a description listing a file twice",
       [](Entries& entries, const ProjectBuildInfo& info) {
         ProjectBuildInfo twice = info;
         twice.bundleInfos.push_back(info.bundleInfos.front());
         Replace(entries, "project_build_info.json", twice.ToJson());
       },
       "a second time"},
      {"the last listed file with another digest",
       [](Entries& entries, const ProjectBuildInfo&) { entries[entries.size() - 2].second[10] ^= 1; }, "in the archive has the MD5"},
      {"two entries of one name, the second unverified",
       [](Entries& entries, const ProjectBuildInfo&) { entries.emplace_back(RepeatOf(entries.front().first), "replaced"); },
       "two entries named"},
      {"a listed file holding more than its listed size",
       [](Entries& entries, const ProjectBuildInfo& info) {
         std::string name = info.bundleInfos.back().bundleName;
         // The entry keeps its real bytes and only the listed size shrinks: a bundle of n bytes is
         // listed with n - 1, so the last byte is one too many.
         Replace(entries, "project_build_info.json", WithBundle(info, name, [](BundleInfo& b) { b.bundleSize -= 1; }).ToJson());
       },
       "holds more than"},
      {"unlisted entries beyond the cap",
       [](Entries& entries, const ProjectBuildInfo&) {
         // The cap is 65536 bytes, the number expected in the message, and extra.bin holds 204800.
         OrvoABManager::SetArchiveMaxUnlistedSize(64 * 1024);
         entries.emplace_back("extra.bin", std::string(200 * 1024, 'x'));
       },
       "that its description does not list hold more than 65536 bytes together"},
  };
  ServeWithDevServer();
  InstallVersion1();
  BuildProject(ManyBundles("Hall", "2", 3, 3000, 50), work(), site());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Entries are read anew for each case, so one case's damage does not reach the next; only
    // Hall.zip is overwritten in the server folder.
    Entries entries = PackedEntries("2");
    c.spoil(entries, ReadDescription(ServerFolder("2")));
    WriteZipRepeatingNames(ServerFolder("2") / "Hall.zip", entries);
    auto update = ApplyArchive("2");
    // rfind with position 0 matches only at the start, so the message has to begin with this
    // prefix.
    EXPECT_EQ(update->error().rfind("解压出错:", 0), 0u) << update->error();
    EXPECT_NE(update->error().find(c.error), std::string::npos) << update->error();
    EXPECT_EQ(Mismatch("Hall", "1"), "");
    EXPECT_EQ(LocalVersion("Hall"), "1");
    EXPECT_EQ(Leftovers(), "");
    // The cap is not tied to one request and would stay lowered for the installs that follow.
    OrvoABManager::SetArchiveMaxUnlistedSize(OrvoABManager::default_archive_max_unlisted_size);
  }
  // And the honest archive switches the whole project at once.
  WriteRawZip(ServerFolder("2") / "Hall.zip", PackedEntries("2"));
  auto update = ApplyArchive("2");
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
  EXPECT_EQ(LocalVersion("Hall"), "2");
  EXPECT_EQ(Leftovers(), "");
}

TEST_F(ArchiveInstallTest, ABombIsStoppedAtItsCapWhileStreaming) {
  // 32 MiB of zeros deflate to some 32 KiB: the archive stays small, the entry does not.
  BuildProject(ManyBundles("Hall", "1", 1, 3000, 0), work(), site());
  Entries entries = PackedEntries("1");
  entries.emplace_back("bomb.bin", std::string(32u << 20, '\0'));
  WriteRawZip(ServerFolder("1") / "Hall.zip", entries);
  // Makes sure the download itself is smaller than the cap of 1048576 bytes, so that only the
  // unpacked size can exceed it.
  ASSERT_LT(fs::file_size(ServerFolder("1") / "Hall.zip"), 1u << 20);
  OrvoABManager::SetArchiveMaxUnlistedSize(1 << 20);
  // With no time allowed per frame the install gives control back after little work, which lets
  // the callback see the staged file while it grows.
  OrvoABManager::SetArchiveInstallSlice(std::chrono::microseconds(0));
  ServeWithDevServer();
  std::uintmax_t largest = 0;
  // Entries are unpacked into a folder beside the project's own, named after the platform with
  // ".unpacking" added.
  fs::path staged = ProjectParent() / (std::string(kPlatform) + ".unpacking") / "bomb.bin";
  auto update = ApplyArchive("1", [&] {
    std::error_code status;
    // The file is absent before unpacking starts and after the clean-up; those frames count as 0
    // and keep the largest size seen.
    largest = std::max(largest, fs::exists(staged, status) ? fs::file_size(staged) : 0);
  });
  EXPECT_NE(update->error().find("hold more than 1048576 bytes together"), std::string::npos) << update->error();
  // Without this the next check would also pass if the entry had never been written at all.
  EXPECT_GT(largest, 0u) << "the entry was being written";
  EXPECT_LE(largest, 1u << 20);
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "project_build_info.json"));
  EXPECT_EQ(Leftovers(), "");
}

TEST_F(ArchiveInstallTest, UnlistedEntriesAreWrittenAndUnusableNamesSkipped) {
  BuildProject(ManyBundles("Hall", "1", 2, 3000, 0), work(), site());
  Entries entries = PackedEntries("1");
  // The names cover the version file, the archive's own name, the suffix of temporary files, a
  // subfolder and a path that climbs out of the folder.
  const std::vector<std::string> skipped{"version.txt", "Hall.zip", "hall_b0.ab.tempFile", "notes/a.txt", "../up.txt"};
  for (const std::string& name : skipped) entries.emplace_back(name, "not for the data directory");
  entries.emplace_back("readme.txt", "shipped with the project");
  WriteRawZip(ServerFolder("1") / "Hall.zip", entries);
  ServeWithDevServer();
  auto update = ApplyArchive("1");
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "readme.txt").value(), "shipped with the project");
  EXPECT_EQ(LocalVersion("Hall"), "1") << "the archive's version.txt is not the commit";
  for (const std::string& name : skipped) {
    // version.txt does exist locally, because the install writes its own; the LocalVersion check
    // above tells the two apart by content.
    if (name != "version.txt") {
      EXPECT_FALSE(fs::exists(LocalFolder("Hall") / name)) << name;
    }
    bool warned = std::any_of(logged.begin(), logged.end(), [&](const LoggedMessage& message) {
      return message.type == LogType::Warning && message.condition.find("\"" + name + "\" is not a usable") != std::string::npos;
    });
    EXPECT_TRUE(warned) << name;
  }
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "notes"));
  EXPECT_EQ(Leftovers(), "");
}

// Watches the project's folder on every frame of a first install, so a half-switched state would
// be seen even if the end result were right.
TEST_F(ArchiveInstallTest, TheInstallSpreadsOverFramesAndSwitchesTheProjectInWhole) {
  ProjectSpec spec;
  spec.version = "1";
  // Four files of 614400 bytes make 2457600 in all. At 262144 bytes a chunk that is 9.4 chunks, so
  // at least ten, and the test asks for eight frames.
  for (int i = 0; i < 4; ++i) spec.bundles["b" + std::to_string(i)]["data.txt"] = Noise(600 * 1024, static_cast<std::uint64_t>(i));
  spec.zip = true;
  BuildProject(spec, work(), site());
  OrvoABManager::SetArchiveInstallSlice(std::chrono::microseconds(0));  // one chunk of a few hundred KiB per frame
  ServeWithDevServer();
  std::shared_ptr<OrvoABManager::UpdateOrDownloadResRequest> update;
  std::vector<float> unpacking;  // progress of each frame after the download
  int partialStates = 0;
  // ApplyArchive is not used here, because it returns the request only after the run, while the
  // callback needs its progress during it.
  auto result = std::make_shared<CheckUpdateResult>("Hall");
  result->updateType = UpdateType::DownloadZip;
  result->version = "1";
  result->updateSize = static_cast<std::int64_t>(fs::file_size(ServerFolder("1") / "Hall.zip"));
  update = AssetBundleManager::UpdateOrDownloadRes(result);
  ASSERT_TRUE(Run(update, [&] {
    // The finished request is left out, so the last recorded value can be required to stay below
    // 1.
    if (update->isDone()) return;
    if (update->progress() >= 0.9f) unpacking.push_back(update->progress());
    // At every frame the project is either absent or complete, and a version file only comes
    // with the complete project (written last, its flush may take the frames before the end).
    bool described = fs::exists(LocalFolder("Hall") / "project_build_info.json");
    if (described && Mismatch("Hall", "1") != "") ++partialStates;
    if (fs::exists(LocalFolder("Hall") / "version.txt")) {
      EXPECT_TRUE(described && Mismatch("Hall", "1") == "");
    }
  }));
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(partialStates, 0);
  ASSERT_GE(unpacking.size(), 8u) << "2.4 MB in chunks of at most 256 KiB take that many frames";
  EXPECT_TRUE(std::is_sorted(unpacking.begin(), unpacking.end()));
  EXPECT_LT(unpacking.back(), 1.0f);
  // is_sorted also accepts a row of equal values; this shows that the progress really moved.
  EXPECT_GT(unpacking.back(), unpacking.front());
  EXPECT_EQ(LocalVersion("Hall"), "1");
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  EXPECT_EQ(Leftovers(), "");
}

// Each case installs version 1, changes the local folder to look like an interrupted run, and asks
// for the same project again.
TEST_F(ArchiveInstallTest, WhatAStoppedInstallLeftIsRemovedByTheNextRun) {
  struct Case {
    const char* what;
    bool archiveOnServer;
    std::function<void(const fs::path& folder)> leave;  // given the project's folder
  };
  const std::vector<Case> cases = {
      {"stopped after the switch: the old files beside the project, no version file", true,
       [](const fs::path& folder) {
         // Recreates the staging folder with a file in it; with version.txt gone as well, the
         // project no longer counts as committed.
         fs::path old = folder.parent_path() / (std::string(kPlatform) + ".unpacking");
         fs::create_directories(old);
         files::WriteText(old / "Hall.zip", "the old folder's archive");
         fs::remove(folder / "version.txt");
       }},
      {"stopped after the install, before the archive was removed", true,
       [](const fs::path& folder) { files::WriteText(folder / "Hall.zip", "an archive"); }},
      {"a partial archive download, then the bundle path", false,
       [](const fs::path& folder) {
         fs::remove_all(folder);
         fs::create_directories(folder);
         files::WriteText(folder / "Hall.zip.tempFile", "PK partial");
       }},
  };
  ProjectSpec spec = ManyBundles("Hall", "1", 2, 3000, 0);
  BuildProject(spec, work(), site());
  ServeWithDevServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case without local data, so the first install is a full one.
    fs::remove_all(data());
    spec.zip = true;
    // Builds the server folder again with its archive, since a case may remove Hall.zip from it.
    BuildProject(spec, work(), site());
    auto install = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(install));
    ASSERT_EQ(install->error(), "");
    c.leave(LocalFolder("Hall"));
    // Has to follow the first install, which may still take the archive; from here on the server
    // offers only single bundles.
    if (!c.archiveOnServer) fs::remove(ServerFolder("1") / "Hall.zip");
    auto again = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(again));
    ASSERT_EQ(again->error(), "");
    EXPECT_EQ(LocalVersion("Hall"), "1");
    EXPECT_EQ(Mismatch("Hall", "1"), "");
    EXPECT_EQ(Leftovers(), "");
  }
}

}  // namespace
}  // namespace tilehaven::test
