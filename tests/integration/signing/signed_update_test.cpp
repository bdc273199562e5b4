// Updates of signed projects on a build with a resource signing key: bundle by bundle, by archive
// and on demand; and every kind of tampering refused with the project left as it was.
#include <gtest/gtest.h>

#include <functional>

#include "integration/pipeline/pipeline_fixture.h"
#include "integration/pipeline/raw_zip.h"
#include "platform/services/console_log.h"
#include "resources/ResourceSignature.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/DownloadOneAssetBundleRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"
#include "signed_projects.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::AssetBundleManager;
using OrvoABManager::BundleInfo;
using OrvoABManager::ProjectBuildInfo;
using OrvoABManager::ResourceSignature;
using OrvoABManager::UpdateType;

// Tests run the resource manager in this process against a dev server that serves site(). They
// publish with one of two key pairs, alter files in the server folder, then compare the error and
// the local project folder. Only key_ is given to ResourceSignature, so whatever otherKey_ signs
// counts as foreign.
class SignedUpdateTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    // StartAfresh calls SetUp again on the same object. The pairs are made only the first time and
    // are kept, since the folders under work() are not among those it clears.
    if (key_.privateKey.empty()) {
      key_ = GenerateKeyPair(work() / "keys");
      otherKey_ = GenerateKeyPair(work() / "other-keys");
    }
    ASSERT_TRUE(ResourceSignature::SetPublicKey(key_.compactPublicKey));
  }
  // A fresh start for the next case of a table: no server, no data, no published project.
  void StartAfresh() {
    // The server goes first, so that nothing is serving the site or writing the log while they are
    // deleted. TearDown and SetUp are called by hand as a pair, which leaves the fixture set up
    // for the call to TearDown that GoogleTest makes at the end of the test.
    StopServer();
    TearDown();
    fs::remove_all(data());
    fs::remove_all(site());
    fs::remove(requestLog());
    SetUp();
  }

  // The same name, bundle count and size each time: two versions with the same seed differ only
  // where a test changes the spec afterwards.
  ProjectSpec Version(const std::string& version, int seed, bool zip = false) {
    ProjectSpec spec = ManyBundles("Hall", version, 3, 2000, seed);
    spec.zip = zip;
    return spec;
  }
  // Version 1 installed from the server, version 2 (b1 changed) published beside it.
  void InstallThenPublish(const fs::path& keyOfSecond) {
    // Version 1 is signed with key_ whatever the argument is, so the installation succeeds and
    // only version 2 can be refused.
    BuildSignedProject(Version("1", 0), work(), site(), key_.privateKey);
    ServeWithDevServer();
    auto install = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(install));
    ASSERT_EQ(install->error(), "");
    ASSERT_EQ(LocalVersion("Hall"), "1");
    ProjectSpec second = Version("2", 0);
    // Both versions use seed 0, so this is the one bundle whose content differs: b1 holds
    // Filler(2000, 1) in version 1 and Filler(2000, 77) in version 2.
    second.bundles["b1"]["data.txt"] = Filler(2000, 77);
    BuildSignedProject(second, work(), site(), keyOfSecond);
  }
  std::string ServerFile(const std::string& version, const std::string& name) const {
    return ReadFileBytes(ServerProjectFolder(site(), "Hall", version) / name).value();
  }
  void WriteServerFile(const std::string& version, const std::string& name, const std::string& bytes) const {
    files::WriteText(ServerProjectFolder(site(), "Hall", version) / name, bytes);
  }
  // The address as the error messages spell it, so that tests can look for the exact description
  // that was refused.
  std::string DescriptionUrl(const std::string& version) const {
    return serverUrl() + "/Hall/" + version + "/" + kPlatform + "/project_build_info.json";
  }

  KeyPair key_;
  KeyPair otherKey_;
};

TEST_F(SignedUpdateTest, ASignedProjectUpdatesBundleByBundleAndKeepsTheSignatureBesideItsDescription) {
  InstallThenPublish(key_.privateKey);
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(LocalVersion("Hall"), "2");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
  // Compared byte for byte with the server's file, as the signature must belong to the description
  // stored next to it.
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "project_build_info.json.sig").value(), ServerFile("2", "project_build_info.json.sig"));
  // The description is written from the verified bytes: it is never downloaded as a bundle.
  for (const LoggedRequest& request : RequestsFor(Log(), "/project_build_info.json")) EXPECT_EQ(request.range, "");
  // The path contains the version, so the requests made while installing version 1 are not
  // counted.
  EXPECT_EQ(RequestsFor(Log(), "/Hall/2/" + std::string(kPlatform) + "/project_build_info.json.sig").size(), 2u)
      << "the check and the verifying check each fetch the signature";
}

TEST_F(SignedUpdateTest, ASignedProjectArchiveIsInstalledWithItsSignature) {
  // With zip set, the server also offers the whole project as Hall.zip, which is the way a first
  // installation takes here.
  BuildSignedProject(Version("1", 0, true), work(), site(), key_.privateKey);
  ServeWithDevServer();
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(LocalVersion("Hall"), "1");
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "project_build_info.json.sig").value(), ServerFile("1", "project_build_info.json.sig"));
}

// Each way of tampering with the published version 2 is refused at the check: no file of the
// project changes, its version stays 1, and the error names the project and the URL.
TEST_F(SignedUpdateTest, TamperedVersionsAreRefusedAndTheProjectStaysAtItsVersion) {
  struct Case {
    const char* name;
    bool otherKey;
    // Runs after version 2 is published and changes only the server folder. The lambdas capture
    // `this` and read the files when called, so the table can be built before any project exists.
    std::function<void()> tamper;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"one byte of the description changed", false,
       [this] {
         // Both texts are eight characters long, so the JSON stays well formed and exactly one
         // byte differs. The description has to contain "update 2": otherwise find returns npos
         // and replace throws.
         std::string description = ServerFile("2", "project_build_info.json");
         description.replace(description.find("update 2"), 8, "update 3");
         WriteServerFile("2", "project_build_info.json", description);
       },
       "does not match its signature"},
      {"signed with another key", true, [] {}, "does not match its signature"},
      {"no signature", false, [this] { fs::remove(ServerProjectFolder(site(), "Hall", "2") / "project_build_info.json.sig"); },
       "project_build_info.json.sig cannot be had"},
      {"a bundle swapped, the description made to match", false,
       [this] {
         // The bundle and its listed MD5 agree after this, so comparing digests would find nothing
         // wrong. Only the old signature, made over the earlier description, gives the change
         // away.
         std::string swapped = ServerFile("2", "hall_b2.ab");
         WriteServerFile("2", "hall_b1.ab", swapped);
         ProjectBuildInfo description = ReadDescription(ServerProjectFolder(site(), "Hall", "2"));
         for (BundleInfo& bundle : description.bundleInfos) {
           if (bundle.bundleName == "hall_b1.ab") bundle.md5 = OrvoABManager::OrvoABTools::md5(swapped);
         }
         WriteServerFile("2", "project_build_info.json", description.ToJson());
       },
       "does not match its signature"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    // Needed before every case, because the one before it leaves version 1 installed and a
    // tampered version 2 on the server.
    StartAfresh();
    InstallThenPublish(item.otherKey ? otherKey_.privateKey : key_.privateKey);
    item.tamper();
    // Taken after the tampering, which touches the server only, so it shows the project exactly as
    // the update finds it.
    std::map<std::string, std::string> before = TreeContents(LocalFolder("Hall"));
    auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(update));
    EXPECT_NE(update->error().find(item.expected), std::string::npos) << update->error();
    EXPECT_NE(update->error().find("project Hall"), std::string::npos) << update->error();
    EXPECT_NE(update->error().find(DescriptionUrl("2")), std::string::npos) << update->error();
    EXPECT_EQ(TreeContents(LocalFolder("Hall")), before) << "nothing of the project changed";
    EXPECT_EQ(LocalVersion("Hall"), "1");
    // Goes beyond comparing files: the project must still load after the refused update.
    auto text = AssetBundleManager::LoadAsset<TextAsset>("Hall", "b1", "data");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), Filler(2000, 1)) << "the bundle in use is version 1's";
    // Releases the loaded bundle before the next case deletes the data folder it came from.
    AssetBundleManager::UnLoadAllAssetBundles("Hall");
  }
}

// Version 1's description and signature are genuine, but not of version 2: served under version
// 2's path they are refused, and the honest server is then still heard.
TEST_F(SignedUpdateTest, AReplayedOlderDescriptionIsRefusedAndTheHonestOneStillUpdates) {
  InstallThenPublish(key_.privateKey);
  // The genuine pair is kept in memory, because the next two writes replace it and it is put back
  // later.
  std::string description = ServerFile("2", "project_build_info.json");
  std::string signature = ServerFile("2", "project_build_info.json.sig");
  // Description and signature are replaced together, so the signature itself verifies. What gives
  // the replay away is that the description says version "1" where "2" was asked for.
  WriteServerFile("2", "project_build_info.json", ServerFile("1", "project_build_info.json"));
  WriteServerFile("2", "project_build_info.json.sig", ServerFile("1", "project_build_info.json.sig"));
  std::map<std::string, std::string> before = TreeContents(LocalFolder("Hall"));
  auto replayed = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(replayed));
  EXPECT_NE(replayed->error().find("获取项目Hall文件列表出错:" + DescriptionUrl("2") +
                                   " is the description of version \"1\", not of version \"2\""),
            std::string::npos)
      << replayed->error();
  EXPECT_EQ(TreeContents(LocalFolder("Hall")), before);

  // Only the server's files are put back, with no restart and no fresh fixture, so anything the
  // refusal left behind in the process would show up in this second update.
  WriteServerFile("2", "project_build_info.json", description);
  WriteServerFile("2", "project_build_info.json.sig", signature);
  auto honest = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(honest));
  ASSERT_EQ(honest->error(), "");
  EXPECT_EQ(LocalVersion("Hall"), "2");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
}

// The archive probe fails once: the first download goes bundle by bundle, and its verifying check
// must not probe again as if nothing were installed.
TEST_F(SignedUpdateTest, AFirstDownloadThatFallsBackToBundlesCompletes) {
  BuildSignedProject(Version("1", 0, true), work(), site(), key_.privateKey);
  // The 404 is given for the first request for the archive only. A second probe would succeed and
  // could switch the download over to the archive halfway through.
  ServeWithDevServer({"--status", "/Hall/1/" + std::string(kPlatform) + "/Hall.zip=404,1"});
  auto install = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(install));
  ASSERT_EQ(install->error(), "");
  EXPECT_EQ(LocalVersion("Hall"), "1");
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "project_build_info.json.sig").value(), ServerFile("1", "project_build_info.json.sig"));
  // Counts every request for Hall.zip, so it rules out both a repeated probe and a later download
  // of the archive.
  EXPECT_TRUE(RequestsFor(Log(), "/Hall/1/" + std::string(kPlatform) + "/Hall.zip").size() == 1u) << "one probe, no archive download";
}

TEST_F(SignedUpdateTest, ABundleThatIsNotTheListedOneNeverReplacesTheLocalFile) {
  InstallThenPublish(key_.privateKey);
  std::string local = ReadFileBytes(LocalFolder("Hall") / "hall_b1.ab").value();
  // Description and signature are both genuine here, so the check passes and the update starts.
  // The refusal can only come from the MD5 of the bytes received.
  WriteServerFile("2", "hall_b1.ab", ServerFile("2", "hall_b2.ab"));  // the description still lists the real one
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  EXPECT_NE(update->error().find("hall_b1.ab has the MD5"), std::string::npos) << update->error();
  EXPECT_NE(update->error().find("verified project description"), std::string::npos) << update->error();
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "hall_b1.ab").value(), local);
  // The rejected bytes must not stay in the temporary file, where a later run could take them for
  // the start of the real bundle.
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "hall_b1.ab.tempFile"));
  // Demands only that version 2 is not recorded as installed; whether "1" is still on record is
  // left open.
  EXPECT_NE(LocalVersion("Hall"), "2");
}

TEST_F(SignedUpdateTest, TamperedArchivesAreRefusedAndNothingIsInstalled) {
  struct Case {
    const char* name;
    // The two flags shape the archive: withSignature puts the server's signature file into it, and
    // swapBundle gives hall_b0.ab the bytes of hall_b2.ab together with a matching MD5.
    bool withSignature;
    bool swapBundle;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"a bundle swapped, the description made to match", true, true, "the archive's description is refused"},
      {"the signature left out", false, false, "holds no project_build_info.json.sig"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    StartAfresh();
    // Packs a genuine archive first. The loose files beside it stay as they are and only Hall.zip
    // is overwritten below, so the refusal has to come from what is inside the archive.
    BuildSignedProject(Version("1", 0, true), work(), site(), key_.privateKey);
    fs::path folder = ServerProjectFolder(site(), "Hall", "1");
    ProjectBuildInfo description = ReadDescription(folder);
    std::vector<std::pair<std::string, std::string>> entries;
    // Taken by reference because a swap also changes the MD5 in `description`, which is written
    // out as an entry after the loop.
    for (BundleInfo& bundle : description.bundleInfos) {
      std::string bytes = ReadFileBytes(folder / bundle.bundleName).value();
      if (item.swapBundle && bundle.bundleName == "hall_b0.ab") {
        bytes = ReadFileBytes(folder / "hall_b2.ab").value();
        bundle.md5 = OrvoABManager::OrvoABTools::md5(bytes);
      }
      entries.emplace_back(bundle.bundleName, bytes);
    }
    // Without a swap the server's exact bytes are used rather than the parsed description written
    // out again, so the missing signature is the only thing wrong with that archive.
    entries.emplace_back("project_build_info.json", item.swapBundle ? description.ToJson() : ServerFile("1", "project_build_info.json"));
    if (item.withSignature) entries.emplace_back("project_build_info.json.sig", ServerFile("1", "project_build_info.json.sig"));
    WriteRawZip(folder / "Hall.zip", entries);
    ServeWithDevServer();
    auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(update));
    EXPECT_NE(update->error().find(item.expected), std::string::npos) << update->error();
    EXPECT_NE(update->error().find("project Hall"), std::string::npos) << update->error();
    EXPECT_NE(update->error().find(serverUrl() + "/Hall/1/" + kPlatform + "/Hall.zip"), std::string::npos) << update->error();
    // The parentheses around the map keep the comma between its template arguments from splitting
    // the macro's arguments.
    EXPECT_EQ(TreeContents(LocalFolder("Hall")), (std::map<std::string, std::string>{})) << "nothing was installed";
  }
}

TEST_F(SignedUpdateTest, ASignedBuildRefusesAnUnsignedServer) {
  BuildSignedProject(Version("1", 0), work(), site(), {});
  ServeWithDevServer();
  // The check alone must already report the refusal, as an error and as the update type Error. The
  // full update that follows is made to fail as well, and neither may create the project folder.
  auto check = AssetBundleManager::CheckResUpdate("Hall");
  ASSERT_TRUE(Run(check));
  EXPECT_NE(check->error().find("获取项目Hall文件列表出错:project Hall: the description " + DescriptionUrl("1") + " is refused"),
            std::string::npos)
      << check->error();
  EXPECT_NE(check->error().find("accepts only signed project descriptions"), std::string::npos);
  EXPECT_EQ(check->result->updateType, UpdateType::Error);
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  EXPECT_NE(update->error(), "");
  EXPECT_FALSE(fs::exists(LocalFolder("Hall"))) << "nothing was written";
}

TEST_F(SignedUpdateTest, AnOnDemandBundleDownloadTakesOnlyASignedDescription) {
  BuildSignedProject(Version("1", 0), work(), site(), key_.privateKey);
  ServeWithDevServer();
  auto one = AssetBundleManager::DownloadOneAssetBundle("Hall", "b1");
  ASSERT_TRUE(Run(one));
  ASSERT_EQ(one->error(), "");
  // A single bundle brings the description and its signature along, both stored exactly as served.
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "project_build_info.json").value(), ServerFile("1", "project_build_info.json"));
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "project_build_info.json.sig").value(), ServerFile("1", "project_build_info.json.sig"));
  EXPECT_EQ(ReadFileBytes(LocalFolder("Hall") / "hall_b1.ab").value(), ServerFile("1", "hall_b1.ab"));

  // Version 2 loses its signature: the next on-demand download writes nothing.
  ProjectSpec second = Version("2", 5);
  BuildSignedProject(second, work(), site(), key_.privateKey);
  // The server keeps running and now offers version 2 with its description intact, so the missing
  // signature file is the only reason to refuse.
  fs::remove(ServerProjectFolder(site(), "Hall", "2") / "project_build_info.json.sig");
  std::map<std::string, std::string> before = TreeContents(LocalFolder("Hall"));
  auto refused = AssetBundleManager::DownloadOneAssetBundle("Hall", "b1");
  ASSERT_TRUE(Run(refused));
  EXPECT_NE(refused->error().find("获取Hall: project_build_info.json 出错:project Hall: the description " + DescriptionUrl("2")),
            std::string::npos)
      << refused->error();
  before.erase("version.txt");  // the server's version differs from the recorded one: it no longer vouches
  // The expected tree is the earlier one without version.txt: the refused download drops that
  // record, while the description, signature and bundle of version 1 stay as they were.
  EXPECT_EQ(TreeContents(LocalFolder("Hall")), before);
}

TEST_F(SignedUpdateTest, OnDemandFilesWithAnotherDigestThanTheSignedOneAreRefused) {
  BuildSignedProject(Version("1", 0), work(), site(), key_.privateKey);
  // The signed description still lists the real hall_b1.ab, so it is accepted and the mismatch
  // appears only once the bundle has been downloaded.
  WriteServerFile("1", "hall_b1.ab", ServerFile("1", "hall_b0.ab"));
  ServeWithDevServer();
  auto one = AssetBundleManager::DownloadOneAssetBundle("Hall", "b1");
  ASSERT_TRUE(Run(one));
  EXPECT_NE(one->error().find("hall_b1.ab has the MD5"), std::string::npos) << one->error();
  // No earlier copy exists here, so a refused bundle must leave no file at all under its final
  // name.
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "hall_b1.ab"));
}

// Without a key nothing is checked, as before, and the log says so once.
class UnsignedBuildTest : public PipelineTest {};

TEST_F(UnsignedBuildTest, AnUnsignedProjectUpdatesAndTheLogSaysOnceThatSignaturesAreNotChecked) {
  int warnings = 0;
  // Counts only warnings with this text, so other log output during the two updates does not
  // affect the total.
  ConsoleLog::Subscribe([&](const std::string& condition, const std::string&, LogType type) {
    if (type == LogType::Warning && condition.find("resource signatures are not checked") != std::string::npos) ++warnings;
  });
  BuildSignedProject(ManyBundles("Hall", "1", 2, 500, 0), work(), site(), {});
  ServeWithDevServer();
  auto install = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(install));
  ASSERT_EQ(install->error(), "");
  // A second update in the same process: a warning given per update instead of once would bring
  // the count to 2.
  BuildSignedProject(ManyBundles("Hall", "2", 2, 500, 9), work(), site(), {});
  auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
  ASSERT_TRUE(Run(update));
  ASSERT_EQ(update->error(), "");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
  EXPECT_EQ(LocalVersion("Hall"), "2");
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "project_build_info.json.sig"));
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace tilehaven::test
