// Update checks that fail or refuse, and checks of a project with its dependencies (dev server).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "check_fixture.h"
#include "platform/services/file_system.h"
#include "resources/requests/CheckResUpdatesRequest.h"
#include "resources/requests/GetProjectDependenciesRequest.h"

namespace OrvoABManager::test {
namespace {

// Drives update checks that end in an error, a refusal or a fallback to single bundles, and checks
// that take in a project's dependencies. A test packs its projects, alters the site folder or
// passes server options, then calls StartServer before InitializeFor, because the settings need
// the url that StartServer stores. Check runs one project's request to its end, while the
// dependency tests start their requests themselves and run them with Finish. What is compared
// afterwards is the error text, the verdict and, where it matters, the version left in the data
// directory.
class CheckFailuresTest : public CheckTest {};

TEST_F(CheckFailuresTest, VersionQueryFailureIsAnError) {
  // No project is packed, so the site folder is empty and the request for Hall's version.txt gets
  // the 404.
  StartServer(ServerKind::DevServer);
  InitializeFor(url);
  auto check = Check("Hall");
  EXPECT_EQ(check->error(), "获取版本出错:HTTP/1.1 404 Not Found");
  // A failed check still carries a result object, so a caller may read updateType without testing
  // error() first.
  EXPECT_EQ(check->result->updateType, UpdateType::Error);
  EXPECT_FLOAT_EQ(check->progress(), 1.0f);
  bool logged404 = std::any_of(logged.begin(), logged.end(), [&](const auto& entry) {
    return entry.condition == "网络路径:" + url + "/versions/Hall/version.txt 不存在! 请检查地址填写是否正确!";
  });
  EXPECT_TRUE(logged404);
}

TEST_F(CheckFailuresTest, MissingDescriptionIsAnErrorInBothPlaces) {
  Pack("Hall", "1.0.0", TwoBundles("first"));
  // The version file stays in place, so the version query still answers 1.0.0 and only the fetch
  // of the description fails.
  fs::remove(ServerProject("Hall", "1.0.0") / "project_build_info.json");
  StartServer(ServerKind::DevServer);
  InitializeFor(url);
  auto check = Check("Hall");
  EXPECT_EQ(check->error(), "获取项目Hall文件列表出错:HTTP/1.1 404 Not Found");
  EXPECT_EQ(check->result->message, check->error());
  EXPECT_EQ(check->result->updateType, UpdateType::Error);
  // The version is already in the result when the later step fails.
  EXPECT_EQ(check->result->version, "1.0.0");
}

TEST_F(CheckFailuresTest, ArchiveProbeThatTimesOutFallsBackToBundles) {
  Pack("Hall", "1.0.0", TwoBundles("first"), "--zip");
  // The delay is bound to the archive's path alone. The version file and the description answer as
  // usual, which is what lets the check finish without an error.
  StartServer(ServerKind::DevServer, {"--delay", "/Hall/1.0.0/StandaloneLinux64/Hall.zip=3000,1"});
  InitializeFor(url);
  auto check = Check("Hall");
  ASSERT_EQ(check->error(), "");
  EXPECT_EQ(check->result->updateType, UpdateType::Download);
  EXPECT_TRUE(check->result->need_update_bundles.has_value());
}

TEST_F(CheckFailuresTest, ArchiveProbeAnsweredOtherThan200FallsBackToBundles) {
  Pack("Hall", "1.0.0", TwoBundles("first"), "--zip");
  // The archive does exist in the site here. The verdict therefore follows the status the server
  // answers with, not the presence of the file.
  StartServer(ServerKind::DevServer, {"--status", "/Hall/1.0.0/StandaloneLinux64/Hall.zip=403"});
  InitializeFor(url);
  EXPECT_EQ(Check("Hall")->result->updateType, UpdateType::Download);
}

TEST_F(CheckFailuresTest, UppercaseDigestsNeverMatch) {
  // Both builds have the same edition and so the same bundle contents. After the rewrite below,
  // the digests differ in letter case only.
  Pack("Hall", "1.0.0", TwoBundles("same"));
  Pack("Hall", "1.0.1", TwoBundles("same"));
  InstallLocal("Hall", "1.0.0");
  ProjectBuildInfo description = ServerDescription("Hall", "1.0.1");
  for (BundleInfo& bundle : description.bundleInfos) {
    // The parameter is unsigned char because std::toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(bundle.md5.begin(), bundle.md5.end(), bundle.md5.begin(), [](unsigned char c) { return std::toupper(c); });
  }
  RewriteServerDescription("Hall", "1.0.1", description);
  StartServer(ServerKind::DevServer);
  InitializeFor(url);
  auto check = Check("Hall");
  ASSERT_EQ(check->error(), "");
  EXPECT_EQ(check->result->updateType, UpdateType::Update);
  // Names are expected in the order of the description, with the description file itself added
  // last.
  std::vector<std::string> expected = BundleNames(description.bundleInfos);
  expected.push_back("project_build_info.json");
  EXPECT_EQ(BundleNames(*check->result->need_update_bundles), expected) << "every bundle, although identical";
  // Digests that do match make a check record the server's version. Here they count as different,
  // so the local version has to stay 1.0.0.
  EXPECT_EQ(OrvoABTools::LocalResVersion("Hall"), "1.0.0");
}

TEST_F(CheckFailuresTest, UnsafeBundleNameIsRefusedBeforeAnyFileIsTouched) {
  Pack("Hall", "1.0.0", TwoBundles("first"));
  Pack("Hall", "1.0.1", TwoBundles("second"));
  InstallLocal("Hall", "1.0.0");
  ProjectBuildInfo description = ServerDescription("Hall", "1.0.1");
  // The bad name goes in front of Hall's valid bundles. One such entry has to fail the whole
  // check; dropping it and going on with the rest would give an Update verdict.
  description.bundleInfos.insert(description.bundleInfos.begin(), BundleInfo("../../outside.ab", 10, "x"));
  RewriteServerDescription("Hall", "1.0.1", description);
  StartServer(ServerKind::DevServer);
  InitializeFor(url);
  auto check = Check("Hall");
  // Only the start of the message and the quoted name are fixed, so the wording between them may
  // change.
  EXPECT_NE(check->error().find("获取项目Hall文件列表出错:"), std::string::npos) << check->error();
  EXPECT_NE(check->error().find("\"../../outside.ab\""), std::string::npos) << check->error();
  EXPECT_EQ(check->result->updateType, UpdateType::Error);
  EXPECT_EQ(OrvoABTools::LocalResVersion("Hall"), "1.0.0");
}

class DependenciesCheckTest : public CheckTest {
 protected:
  // The base SetUp has to run first, as it creates the site folder that Pack writes to. No server
  // is started here, so that each test can still change the site beforehand.
  void SetUp() override {
    CheckTest::SetUp();
    Pack("Hall", "1.0.0", TwoBundles("hall", {"Common", "Games"}));
    Pack("Common", "2.0.0", TwoBundles("common"));
    Pack("Games", "3.0.0", TwoBundles("games"));
  }
};

TEST_F(DependenciesCheckTest, ProjectThenDirectDependenciesInOrder) {
  // The packer refuses a repeated dependency; a server may still send one.
  ProjectBuildInfo description = ServerDescription("Hall", "1.0.0");
  // The list becomes Common, Games, Common. With Hall in front that makes four results, and Common
  // is checked twice.
  description.dependenceProject.push_back("Common");
  RewriteServerDescription("Hall", "1.0.0", description);
  StartServer(ServerKind::DevServer);
  InitializeFor(url);
  auto checks = AssetBundleManager::CheckResUpdates("Hall");
  ASSERT_TRUE(Finish(checks));
  ASSERT_EQ(checks->error(), "");
  ASSERT_EQ(checks->results.size(), 4u) << "duplicates kept";
  std::vector<std::string> projects;
  for (const auto& result : checks->results) projects.push_back(result->projectName + " " + result->version);
  EXPECT_EQ(projects, (std::vector<std::string>{"Hall 1.0.0", "Common 2.0.0", "Games 3.0.0", "Common 2.0.0"}));
  // Progress reads 0 after a group that succeeded, so it cannot be used to tell that the work is
  // done.
  EXPECT_FLOAT_EQ(checks->progress(), 0.0f);
}

TEST_F(DependenciesCheckTest, FailureOfTheSecondProjectLeavesTheLaterSlotsEmpty) {
  // Hall's description still names Common and Games, so the list of three projects is known before
  // the check of Common fails.
  fs::remove(Site() / "versions" / "Common" / "version.txt");
  StartServer(ServerKind::DevServer);
  InitializeFor(url);
  auto checks = AssetBundleManager::CheckResUpdates("Hall");
  ASSERT_TRUE(Finish(checks));
  EXPECT_EQ(checks->error(), "检测Common资源出错:获取版本出错:HTTP/1.1 404 Not Found");
  // The vector is sized for every project, whatever was reached. Slot 0 holds Hall's result, slot
  // 1 the failed Common and slot 2 the unreached Games, so after an error each slot needs a null
  // test before use.
  ASSERT_EQ(checks->results.size(), 3u);
  ASSERT_NE(checks->results[0], nullptr);
  EXPECT_EQ(checks->results[0]->updateType, UpdateType::Download);
  EXPECT_EQ(checks->results[1], nullptr);
  EXPECT_EQ(checks->results[2], nullptr) << "the third project is not checked";
}

TEST_F(DependenciesCheckTest, DependencyThatIsNoSafeNameIsRefused) {
  ProjectBuildInfo description = ServerDescription("Hall", "1.0.0");
  // A valid name comes first on purpose: the list is refused as a whole, so neither Hall nor
  // Common gets a result.
  description.dependenceProject = {"Common", "../evil"};
  RewriteServerDescription("Hall", "1.0.0", description);
  StartServer(ServerKind::DevServer);
  InitializeFor(url);
  auto checks = AssetBundleManager::CheckResUpdates("Hall");
  ASSERT_TRUE(Finish(checks));
  EXPECT_NE(checks->error().find("获取依赖项目出错:"), std::string::npos) << checks->error();
  EXPECT_NE(checks->error().find("\"../evil\""), std::string::npos) << checks->error();
  EXPECT_TRUE(checks->results.empty()) << "no project is checked";
  EXPECT_FALSE(fs::exists(DataRoot())) << "nothing touched the data directory";
}

TEST_F(DependenciesCheckTest, DependencyQueriesInUpdateMode) {
  StartServer(ServerKind::DevServer);
  InitializeFor(url);
  auto listed = AssetBundleManager::GetProjectDependencies("Hall");
  ASSERT_TRUE(Finish(listed));
  // The query returns the dependencies alone, whereas CheckResUpdates puts the project itself in
  // front of them.
  EXPECT_EQ(listed->dependencies(), (std::vector<std::string>{"Common", "Games"}));

  auto noVersion = AssetBundleManager::GetProjectDependencies("Unknown");
  ASSERT_TRUE(Finish(noVersion));
  EXPECT_EQ(noVersion->error(), "请求Unknown版本出错!:HTTP/1.1 404 Not Found");

  // Games keeps its version file, so this query gets past the version step and fails on the
  // description. That is why its message differs from the one for Unknown.
  fs::remove(ServerProject("Games", "3.0.0") / "project_build_info.json");
  auto noDescription = AssetBundleManager::GetProjectDependencies("Games");
  ASSERT_TRUE(Finish(noDescription));
  // The comparison is exact, and the space after the url belongs to the message.
  EXPECT_EQ(noDescription->error(),
            "获取Games依赖出错:HTTP/1.1 404 Not Found url:" + url + "/Games/3.0.0/StandaloneLinux64/project_build_info.json ");
}

}  // namespace
}  // namespace OrvoABManager::test
