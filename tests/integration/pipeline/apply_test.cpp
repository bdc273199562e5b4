// Applying updates: bundle rounds with verification and their bound, verified archives, names
// that would leave the data directory, and extraction of built-in resources.
#include <gtest/gtest.h>

#include <functional>

#include "pipeline_fixture.h"
#include "raw_zip.h"
#include "resources/download_prefetch.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/ExtractResRequest.h"
#include "resources/requests/ReadyResRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::AssetBundleManager;
using OrvoABManager::BundleInfo;
using OrvoABManager::CheckUpdateResult;
using OrvoABManager::ProjectBuildInfo;
using OrvoABManager::UpdateType;

// Helpers for tests that publish versions of project Hall, run update or extraction requests to
// their end, and then compare the data directory and the server's request log with what was
// published.
class ApplyTest : public PipelineTest {
 protected:
  // The same seed gives the same starting contents. The four bundles end up as hall_b0.ab to
  // hall_b3.ab, so the hall_b9.ab used by some tests belongs to no version.
  ProjectSpec Version(const std::string& version, int seed, bool zip = false) {
    ProjectSpec spec = ManyBundles("Hall", version, 4, 3000, seed);
    spec.zip = zip;
    return spec;
  }
  // Version 1 is in the data directory, version 2 (b1 and b2 changed) on the server.
  void InstallThenPublishUpdate() {
    ProjectSpec first = Version("1", 0);
    BuildProject(first, work(), site());
    auto install = AssetBundleManager::UpdateOrDownloadRes("Hall");
    // An ASSERT needs a function that returns void. A failure here leaves the helper but not the
    // test that called it; the test is marked failed and goes on.
    ASSERT_TRUE(Run(install));
    ASSERT_EQ(install->error(), "");
    ASSERT_EQ(LocalVersion("Hall"), "1");
    // Starting from a copy keeps b0 and b3 as they were, so exactly two bundles differ between the
    // versions.
    ProjectSpec second = first;
    second.version = "2";
    second.bundles["b1"]["data.txt"] = Filler(3000, 101);
    second.bundles["b2"]["data.txt"] = Filler(3000, 102);
    BuildProject(second, work(), site());
    // Emptied last, so that the log a test reads afterwards holds the requests of the update and
    // not those of the installation.
    fs::resize_file(requestLog(), 0);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The caller gets
  // the verdict even when an expectation failed.
  std::shared_ptr<CheckUpdateResult> Check(const std::string& project) {
    auto check = AssetBundleManager::CheckResUpdate(project);
    EXPECT_TRUE(Run(check));
    EXPECT_EQ(check->error(), "");
    return check->result;
  }
  // Names of the files fetched for Hall, in the order of the log and with repeats. A GET of
  // /Hall/2/StandaloneLinux64/hall_b1.ab gives "hall_b1.ab"; other methods and paths outside
  // /Hall/ are left out. The description is listed too, not just bundles.
  std::vector<std::string> BundleGets() const {
    std::vector<std::string> names;
    for (const LoggedRequest& request : Log()) {
      if (request.method == "GET" && request.path.find("/Hall/") == 0) {
        names.push_back(fs::path(request.path).filename().string());
      }
    }
    return names;
  }
  fs::path ServerFolder(const std::string& version) const { return ServerProjectFolder(site(), "Hall", version); }
};

// The exact order of the requests is checked, along with their number: b0 and b3 are unchanged and
// must not be fetched at all.
TEST_F(ApplyTest, AnUpdateFetchesTheChangedBundlesVerifiesThemAndRecordsTheVersionLast) {
  ServeWithDevServer();
  InstallThenPublishUpdate();
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
  EXPECT_EQ(LocalVersion("Hall"), "2");
  // The check reads the description, the update takes it first, the verification reads it again.
  EXPECT_EQ(BundleGets(), (std::vector<std::string>{"project_build_info.json", "project_build_info.json", "hall_b1.ab", "hall_b2.ab",
                                                    "project_build_info.json"}));
  // The description is downloaded by the update but is not part of the size announced as needed.
  // If the two bundles came to 6000 bytes and the description to 500, the needed size would be
  // 6000 and the downloaded size 6500.
  EXPECT_EQ(update->NeedDownloadedSize,
            update->DownloadedSize - static_cast<std::int64_t>(fs::file_size(LocalFolder("Hall") / "project_build_info.json")));
}

TEST_F(ApplyTest, AnInterruptedUpdateLeavesNoVersionAndTheNewDescriptionBesideItsNewBundles) {
  // One file at a time: a prefetch cut short is resumed by the file's own attempt (prefetch_test.cpp),
  // and this is about the current download cut short.
  OrvoABManager::DownloadPrefetch::Configure(1);
  // The server closes the connection after 100 bytes of hall_b2.ab, and does so once, so the
  // second update can finish.
  ServeWithDevServer({"--drop-after", "/Hall/2/StandaloneLinux64/hall_b2.ab=100,1"});
  InstallThenPublishUpdate();
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  EXPECT_NE(update->error(), "");
  // Version 1 had been recorded before, so the record must be gone by the time files change.
  // Otherwise a mixture of old and new bundles would still claim to be version 1.
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt);
  // A later check that finds every bundle matching records the version without reading the
  // description, so the description must already be the new one.
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "project_build_info.json").value(),
            ReadFileBytes(ServerFolder("2") / "project_build_info.json").value());
  // hall_b1.ab comes before the bundle that was cut, so its new copy is already in place and stays
  // there for the next attempt.
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "hall_b1.ab").value(), ReadFileBytes(ServerFolder("2") / "hall_b1.ab").value());
  auto again = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(again));
  ASSERT_EQ(again->error(), "");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
  // The partial file was kept: its first 100 bytes, 0 to 99, are on disk, so the last request asks
  // for the rest from byte 100 on.
  EXPECT_EQ(RequestsFor(Log(), "/hall_b2.ab").back().range, "bytes=100-");
}

// What the new version no longer lists goes; temporary files of downloads still running stay,
// with their sidecars, and a sidecar whose temporary file is gone goes too.
TEST_F(ApplyTest, AnUpdateRemovesTheBundlesItsVersionNoLongerLists) {
  ServeWithDevServer();
  ProjectSpec first = Version("1", 0);
  BuildProject(first, work(), site());
  auto install = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(install));
  ASSERT_EQ(install->error(), "");
  ASSERT_TRUE(fs::exists(LocalFolder("Hall") / "hall_b3.ab"));
  // The temporary file and its sidecar together look like a download still running for a bundle
  // that neither version lists. Cleaning up by the list of bundles alone would delete them.
  files::WriteText(LocalFolder("Hall") / "hall_b9.ab.tempFile", "partial");
  files::WriteText(LocalFolder("Hall") / "hall_b9.ab.tempFile.expected", "its download");
  // A crash after a download's rename, before its sidecar went.
  files::WriteText(LocalFolder("Hall") / "hall_b2.ab.tempFile.expected", "a finished download");
  // The cleanup deals with files; a directory in the project folder has to survive it.
  fs::create_directories(LocalFolder("Hall") / "folder");
  ProjectSpec second = first;
  second.version = "2";
  // Leaving out b3 gives the cleanup something to remove, while the change to b1 gives the update
  // something to download.
  second.bundles.erase("b3");
  second.bundles["b1"]["data.txt"] = Filler(3000, 101);
  BuildProject(second, work(), site());

  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "hall_b3.ab"));
  EXPECT_TRUE(fs::exists(LocalFolder("Hall") / "hall_b9.ab.tempFile"));
  EXPECT_TRUE(fs::exists(LocalFolder("Hall") / "hall_b9.ab.tempFile.expected"));
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "hall_b2.ab.tempFile.expected"));
  EXPECT_TRUE(fs::is_directory(LocalFolder("Hall") / "folder"));
}

// A description that is not of the version asked for (an older one replayed, or one that lists
// nothing) is refused before anything changes; the honest description then updates.
TEST_F(ApplyTest, ADescriptionOfAnotherVersionIsRefusedAndTheHonestOneStillUpdates) {
  struct Case {
    const char* name;
    // A function rather than a text, because version 1's description can be read only after it has
    // been published, and the table is built before that.
    std::function<std::string()> description;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"version 1's description", [this] { return ReadFileBytes(ServerFolder("1") / "project_build_info.json").value(); },
       "is the description of version \"1\", not of version \"2\""},
      {"no bundles and no version", [] { return std::string(R"({"bundleInfos":[]})"); },
       "is the description of version \"\", not of version \"2\""},
  };
  ServeWithDevServer();
  InstallThenPublishUpdate();
  fs::path description = ServerFolder("2") / "project_build_info.json";
  // Kept so that the published description can be put back after the cases have overwritten it.
  std::string honest = ReadFileBytes(description).value();
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    files::WriteText(description, item.description());
    // Taken anew in each case, with paths and bytes of the whole folder. The comparison afterwards
    // thus notices changed bundles, a replaced description and leftover temporary files alike.
    std::map<std::string, std::string> before = TreeContents(LocalFolder("Hall"));
    auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(update));
    EXPECT_NE(update->error().find("获取项目Hall文件列表出错:"), std::string::npos) << update->error();
    EXPECT_NE(update->error().find(item.expected), std::string::npos) << update->error();
    EXPECT_EQ(TreeContents(LocalFolder("Hall")), before);
    // The refusal must come before the old version record is cleared. That differs from an update
    // cut off in the middle of its bundles, after which no version is recorded.
    EXPECT_EQ(LocalVersion("Hall"), "1");
  }
  // With the right description back in place the same request must succeed, which shows that the
  // refusals left nothing behind that blocks an update.
  files::WriteText(description, honest);
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(LocalVersion("Hall"), "2");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
}

TEST_F(ApplyTest, ABundleWhoseDigestNeverMatchesStopsAfterThreeRounds) {
  ServeWithDevServer();
  InstallThenPublishUpdate();
  ProjectBuildInfo description = ReadDescription(ServerFolder("2"));
  for (BundleInfo& bundle : description.bundleInfos) {
    // The served bundle stays intact and just the digest in the description is changed to one it
    // does not match. Every fresh copy therefore fails the check in the same way, which forces the
    // update to its limit.
    if (bundle.bundleName == "hall_b1.ab") bundle.md5 = std::string(32, '0');
  }
  files::WriteText(ServerFolder("2") / "project_build_info.json", description.ToJson());

  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  EXPECT_EQ(update->error(),
            "project Hall: after 3 download rounds these files still differ from the server's description of version 2: hall_b1.ab");
  // One request for each round: the failing bundle is fetched three times and then the update
  // gives up instead of looping on.
  EXPECT_EQ(RequestsFor(Log(), "/hall_b1.ab").size(), 3u);
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt) << "neither the new version nor the old one may vouch for these files";
  // With no version recorded the check cannot rely on a version number, so it has to find the
  // differing bundle itself and ask for an update again.
  EXPECT_EQ(Check("Hall")->updateType, UpdateType::Update) << "the next check compares content again";
}

TEST_F(ApplyTest, ACorruptedDownloadIsFetchedAfreshInTheNextRound) {
  // One byte of the first response is changed and the second is served as it is. The length stays
  // right, so it takes the digest to notice the damage.
  ServeWithDevServer({"--flip-byte", "/Hall/2/StandaloneLinux64/hall_b1.ab=100,1"});
  InstallThenPublishUpdate();
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
  EXPECT_EQ(LocalVersion("Hall"), "2");
  std::vector<LoggedRequest> b1 = RequestsFor(Log(), "/hall_b1.ab");
  // The first request brought the damaged copy and the second its replacement. Resuming would not
  // help, because the file already has its full length and the wrong byte would stay.
  ASSERT_EQ(b1.size(), 2u);
  EXPECT_EQ(b1[1].range, "bytes=0-") << "the corrupt copy is replaced as a whole";
}

TEST_F(ApplyTest, AProjectArchiveIsUnpackedVerifiedAndMovedIntoPlace) {
  ServeWithDevServer();
  // Nothing is installed and the server offers an archive, so the check below must choose the
  // archive over single bundles.
  BuildProject(Version("1", 0, true), work(), site());
  auto result = Check("Hall");
  ASSERT_EQ(result->updateType, UpdateType::DownloadZip);
  auto update = AssetBundleManager::UpdateOrDownloadRes(result);
  ASSERT_TRUE(Run(update));
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  EXPECT_EQ(LocalVersion("Hall"), "1");
  // Both the archive and the folder it was unpacked in are working files, and neither may remain
  // once the bundles are in place.
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "Hall.zip"));
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / ".unpacking"));
  // The archive is the whole download here. Its description comes from inside it, so no size is
  // added for that file, unlike in an update by single bundles.
  EXPECT_EQ(update->DownloadedSize, static_cast<std::int64_t>(fs::file_size(ServerFolder("1") / "Hall.zip")));
}

TEST_F(ApplyTest, AnInterruptedArchiveDownloadResumes) {
  ProjectSpec spec = ManyBundles("Hall", "1", 3, 400000, 0);  // text compresses; still a few hundred KB
  spec.zip = true;
  BuildProject(spec, work(), site());
  // The project is built before the server starts, because the size of the archive is needed for
  // the server's options.
  auto size = static_cast<std::int64_t>(fs::file_size(ServerFolder("1") / "Hall.zip"));
  // The cut lies at four tenths of the archive, rounded down. An archive of 300001 bytes would be
  // cut after 120000, and the second attempt would have to ask for "bytes=120000-".
  std::string cut = std::to_string(size * 4 / 10);
  ServeWithDevServer({"--drop-after", "/Hall/1/StandaloneLinux64/Hall.zip=" + cut + ",1"});
  auto first = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(first));
  EXPECT_EQ(first->error(), "Connection closed before all data was received");
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt);
  auto second = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(second));
  ASSERT_EQ(second->error(), "");
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  std::vector<LoggedRequest> gets;
  // The log may also hold requests for the archive with other methods, so the GETs are picked out
  // before they are counted.
  for (const LoggedRequest& request : RequestsFor(Log(), "/Hall.zip")) {
    if (request.method == "GET") gets.push_back(request);
  }
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[1].range, "bytes=" + cut + "-");
}

TEST_F(ApplyTest, ACorruptArchiveFailsWithoutRecordingTheVersion) {
  BuildProject(Version("1", 0, true), work(), site());
  auto size = fs::file_size(ServerFolder("1") / "Hall.zip");
  // The changed byte lies in the middle of the file, away from the directory at the end of a zip,
  // so the damage is meant to show while unpacking.
  ServeWithDevServer({"--flip-byte", "/Hall/1/StandaloneLinux64/Hall.zip=" + std::to_string(size / 2)});
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  std::string archive = (LocalFolder("Hall") / "Hall.zip").string();
  // rfind with position 0 tests whether the message begins with this text. What follows "error:"
  // is left open.
  EXPECT_EQ(update->error().rfind("解压出错:" + archive + " error:", 0), 0u) << update->error();
  // The damaged archive is deleted, so a later attempt cannot continue from it or unpack it again.
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt);
  EXPECT_EQ(Check("Hall")->updateType, UpdateType::DownloadZip) << "the next check still wants the project";
}

TEST_F(ApplyTest, AnArchiveWhoseFilesDifferFromItsDescriptionChangesNothing) {
  BuildProject(Version("1", 0, true), work(), site());
  // A well-formed archive whose hall_b0.ab is not the one the description lists.
  std::vector<std::pair<std::string, std::string>> entries;
  // Walking the description gives the archive the same bundles, under the same names, as the
  // published one.
  for (const BundleInfo& bundle : ReadDescription(ServerFolder("1")).bundleInfos) {
    std::string bytes = ReadFileBytes(ServerFolder("1") / bundle.bundleName).value();
    // Flipping the lowest bit of the middle byte keeps the size the same, so the size alone cannot
    // reveal the difference and the MD5 has to.
    if (bundle.bundleName == "hall_b0.ab") bytes[bytes.size() / 2] ^= 1;
    entries.emplace_back(bundle.bundleName, bytes);
  }
  entries.emplace_back("project_build_info.json", ReadFileBytes(ServerFolder("1") / "project_build_info.json").value());
  WriteRawZip(ServerFolder("1") / "Hall.zip", entries);
  ServeWithDevServer();
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  EXPECT_NE(update->error().find("hall_b0.ab in the archive has the MD5"), std::string::npos) << update->error();
  // hall_b1.ab matches its description, yet it must not be installed either: the whole archive is
  // verified before the first file is moved.
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "hall_b1.ab")) << "nothing is moved into place";
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "project_build_info.json"));
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt);
}

TEST_F(ApplyTest, ArchiveEntriesThatStepOutsideAreWrittenNowhere) {
  BuildProject(Version("1", 0, true), work(), site());
  // Seen from the folder the archive is unpacked in, the first name leads one level up and the
  // second two. Both end in "x", so one search by file name finds either.
  std::vector<std::pair<std::string, std::string>> entries{{"../x", "outside"}, {"../../x", "further out"}};
  for (const BundleInfo& bundle : ReadDescription(ServerFolder("1")).bundleInfos) {
    entries.emplace_back(bundle.bundleName, ReadFileBytes(ServerFolder("1") / bundle.bundleName).value());
  }
  entries.emplace_back("project_build_info.json", ReadFileBytes(ServerFolder("1") / "project_build_info.json").value());
  WriteRawZip(ServerFolder("1") / "Hall.zip", entries);
  ServeWithDevServer();
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  // Entries that the description does not list are skipped and the update still succeeds. A
  // description that itself lists such a name makes the update fail, as the next test shows.
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  // The search covers the whole working folder and not just the project's, since an entry that
  // stepped outside could land above it.
  for (const auto& entry : fs::recursive_directory_iterator(work())) {
    EXPECT_NE(entry.path().filename(), "x") << entry.path();
  }
  // Skipping must not be silent: a warning has to name the entry in quotes.
  bool warned = std::any_of(logged.begin(), logged.end(), [](const LoggedMessage& message) {
    return message.type == LogType::Warning && message.condition.find("\"../x\"") != std::string::npos;
  });
  EXPECT_TRUE(warned);
}

TEST_F(ApplyTest, NamesThatAreNotOneSafeFileNameAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    // Called in the loop after the folders have been cleared, so each case publishes into an empty
    // site.
    std::function<void()> publish;  // what the server offers
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"an archive whose description lists ../evil",
       [this] {
         BuildProject(Version("1", 0, true), work(), site());
         ProjectBuildInfo description = ReadDescription(ServerFolder("1"));
         // The listed size agrees with the five bytes of "evil!", and the archive really holds the
         // entry. The expected message is about the name, so the digest must not be what is judged
         // first.
         description.bundleInfos.push_back(BundleInfo("../evil", 5, std::string(32, 'a')));
         WriteRawZip(ServerFolder("1") / "Hall.zip", {{"project_build_info.json", description.ToJson()}, {"../evil", "evil!"}});
       },
       "names the file \"../evil\""},
      {"an archive whose description lists version.txt",
       [this] {
         BuildProject(Version("1", 0, true), work(), site());
         ProjectBuildInfo description = ReadDescription(ServerFolder("1"));
         // Size and MD5 are both right for the content "9", which leaves the name as the reason to
         // refuse. Accepted, this file would take the place of the version record, and the archive
         // could then claim version 9.
         description.bundleInfos.push_back(BundleInfo("version.txt", 1, OrvoABManager::OrvoABTools::md5("9")));
         WriteRawZip(ServerFolder("1") / "Hall.zip", {{"project_build_info.json", description.ToJson()}, {"version.txt", "9"}});
       },
       "names the file \"version.txt\""},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // Both the published files and the local ones go, so a version or description left by the
    // previous case cannot influence this one.
    fs::remove_all(site());
    fs::remove_all(data());
    item.publish();
    ServeWithDevServer();
    auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(update));
    EXPECT_NE(update->error().find(item.expected), std::string::npos) << update->error();
    EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "project_build_info.json"));
    EXPECT_EQ(LocalVersion("Hall"), std::nullopt);
    // From the project's folder, "../evil" leads to its parent, so that is where a written file
    // would be found.
    EXPECT_FALSE(fs::exists(LocalFolder("Hall").parent_path() / "evil"));
    // Each case starts its own server, so this one has to stop before the next turn removes the
    // site and starts another.
    StopServer();
  }
}

TEST_F(ApplyTest, AGivenResultWithAnUnsafeBundleNameIsRefusedBeforeAnyDownload) {
  ServeWithDevServer();
  BuildProject(Version("1", 0), work(), site());
  // The result is filled in by hand and no check has looked at its names, so the update request
  // has to examine them itself.
  auto result = std::make_shared<CheckUpdateResult>("Hall");
  result->updateType = UpdateType::Download;
  result->version = "1";
  // The good name comes first on purpose: a request that examined names one by one while
  // downloading would already have fetched hall_b0.ab. The empty log below shows that the whole
  // list is examined first.
  result->need_update_bundles = std::vector<BundleInfo>{{"hall_b0.ab", 3000, ""}, {"../evil", 5, ""}};
  auto update = AssetBundleManager::UpdateOrDownloadRes(result);
  ASSERT_TRUE(Run(update));
  EXPECT_NE(update->error().find("names the file \"../evil\""), std::string::npos) << update->error();
  EXPECT_TRUE(Log().empty());
  // The refusal comes before the project's folder is created, so not even an empty one is left.
  EXPECT_FALSE(fs::exists(LocalFolder("Hall")));
}

// Passes three verdicts that ask for no download: a failed check and an extraction must end in an
// error, while a project that is up to date ends without one.
TEST_F(ApplyTest, VerdictsThatAreNotDownloadsAreNotReportedAsDone) {
  ServeWithDevServer();
  auto error = std::make_shared<CheckUpdateResult>("Hall");
  error->updateType = UpdateType::Error;
  error->message = "缺少Hall资源！";
  auto failed = AssetBundleManager::UpdateOrDownloadRes(error);
  ASSERT_TRUE(Run(failed));
  // The message of the failed check is carried along, so the caller learns the cause and not just
  // that the update was refused.
  EXPECT_EQ(failed->error(), "cannot update project Hall, its check failed: 缺少Hall资源！");

  auto extract = std::make_shared<CheckUpdateResult>("Hall");
  extract->updateType = UpdateType::ExtractLocal;
  auto refused = AssetBundleManager::UpdateOrDownloadRes(extract);
  ASSERT_TRUE(Run(refused));
  EXPECT_EQ(refused->error(), "cannot update project Hall: the verdict ExtractLocal is carried out by ExtractRes");

  fs::create_directories(LocalFolder("Hall"));
  // The file gets a value of its own so that a rewrite with an empty version would be noticed.
  files::WriteText(LocalFolder("Hall") / "version.txt", "7");
  auto current = std::make_shared<CheckUpdateResult>("Hall");
  current->updateType = UpdateType::DontNeedUpdate;
  auto nothing = AssetBundleManager::UpdateOrDownloadRes(current);
  ASSERT_TRUE(Run(nothing));
  EXPECT_EQ(nothing->error(), "");
  EXPECT_EQ(LocalVersion("Hall"), "7") << "a result without a version leaves the version file alone";
}

TEST_F(ApplyTest, ExtractionReplacesNewerDownloadedFilesWithTheBuiltInCopy) {
  ServeWithDevServer();
  // The built-in folder is passed for version 1 and not for version 2, so the device carries
  // version 1 while the server offers version 2.
  BuildProject(Version("1", 0), work(), site(), builtin());
  BuildProject(Version("2", 50), work(), site());
  auto ready = AssetBundleManager::ReadyRes("Hall");  // extracts version 1, then updates to 2
  ASSERT_TRUE(Run(ready));
  ASSERT_EQ(ready->error(), "");
  ASSERT_EQ(LocalVersion("Hall"), "2");
  // A partial download with no sidecar, for a bundle that is in neither version. Extraction is
  // expected to clear it away.
  files::WriteText(LocalFolder("Hall") / "hall_b9.ab.tempFile", "left over");

  auto result = std::make_shared<CheckUpdateResult>("Hall");
  result->updateType = UpdateType::ExtractLocal;
  auto extract = AssetBundleManager::ExtractRes(result);
  ASSERT_TRUE(Run(extract));
  ASSERT_EQ(extract->error(), "");
  // Comparing whole sets of names catches leftovers as well as missing files. The folder must hold
  // the built-in files and version.txt and nothing else, so hall_b9.ab.tempFile has to be gone.
  std::set<std::string> local;
  for (const auto& entry : fs::directory_iterator(LocalFolder("Hall"))) local.insert(entry.path().filename().string());
  std::set<std::string> expected{"version.txt"};
  for (const auto& entry : fs::directory_iterator(builtin() / "Hall" / kPlatform)) {
    expected.insert(entry.path().filename().string());
  }
  EXPECT_EQ(local, expected);
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  EXPECT_EQ(LocalVersion("Hall"), "1");
  // Bundles are extracted in the order of the description, so after the last step this field still
  // names its last bundle.
  EXPECT_EQ(extract->CurrentExtractFile, ReadDescription(builtin() / "Hall" / kPlatform).bundleInfos.back().bundleName);
}

// Goes through the ways an extraction can end without extracting: no built-in copy, a verdict of
// another kind, and a project that needs nothing.
TEST_F(ApplyTest, ExtractionNeedsABuiltInCopyAndAnExtractionVerdict) {
  auto result = std::make_shared<CheckUpdateResult>("Hall");
  result->updateType = UpdateType::ExtractLocal;
  auto missing = AssetBundleManager::ExtractRes(result);
  ASSERT_TRUE(Run(missing));
  EXPECT_EQ(missing->error(), "释放资源失败!未查询到内置资源Hall!");

  // From here on a built-in copy exists, so the next refusal can only come from the verdict.
  BuildProject(Version("1", 0), work(), site(), builtin());
  result->updateType = UpdateType::Update;
  auto refused = AssetBundleManager::ExtractRes(result);
  ASSERT_TRUE(Run(refused));
  EXPECT_EQ(refused->error(), "释放资源出错,未知类型Update");
  EXPECT_FALSE(fs::exists(LocalFolder("Hall")));

  result->updateType = UpdateType::DontNeedUpdate;
  auto current = AssetBundleManager::ExtractRes(result);
  // Checked without Run: with nothing to do the request must be finished when it is returned, and
  // without an error.
  EXPECT_TRUE(current->isDone());
  EXPECT_EQ(current->error(), "");
}

// The name form and the result form must find the same request while it is unfinished; two
// requests for one project would write to the same folder at once.
TEST_F(ApplyTest, TheTwoFormsOfOneProjectShareTheirRunningRequest) {
  ServeWithDevServer();
  BuildProject(Version("1", 0), work(), site());
  auto byName = AssetBundleManager::UpdateOrDownloadRes("Hall");
  auto result = std::make_shared<CheckUpdateResult>("Hall");
  // The first request has not been run yet and so is still open, which is why the second call has
  // to return that very object.
  EXPECT_EQ(AssetBundleManager::UpdateOrDownloadRes(result), byName);
  EXPECT_EQ(AssetBundleManager::ExtractRes("Hall"), AssetBundleManager::ExtractRes(result));
  ASSERT_TRUE(Run(byName));
  // A null result has no project to look up, so it is reported by an exception at the call instead
  // of through the request's error text.
  EXPECT_THROW(AssetBundleManager::UpdateOrDownloadRes(std::shared_ptr<CheckUpdateResult>()), std::invalid_argument);
}

}  // namespace
}  // namespace tilehaven::test
