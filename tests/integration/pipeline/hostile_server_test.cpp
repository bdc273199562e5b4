// The update pipeline against a hostile or broken server and hostile callers: project names that
// leave the data directory, version texts and bundle names that cannot be used, bodies longer
// than they may be, and descriptions of another version.
#include <gtest/gtest.h>

#include <functional>

#include "integration/pack/pack_runner.h"
#include "pipeline_fixture.h"
#include "resources/answer_limits.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/CheckResUpdatesRequest.h"
#include "resources/requests/DownloadOneAssetBundleRequest.h"
#include "resources/requests/ExtractResRequest.h"
#include "resources/requests/GetProjectDependenciesRequest.h"
#include "resources/requests/ReadyResRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"

namespace tilehaven::test {
namespace {

using OrvoABManager::AssetBundleManager;
using OrvoABManager::BundleInfo;
using OrvoABManager::CheckUpdateResult;
using OrvoABManager::ProjectBuildInfo;
using OrvoABManager::UpdateType;

// Each test makes one answer or argument unusable, then checks the error text, the local folder
// and the request log. The log shows how far the pipeline got before it stopped.
class HostileServerTest : public PipelineTest {
 protected:
  // Version 1 in the data directory, version 2 (b1 changed) on the server, the log emptied.
  void InstallThenPublishUpdate() {
    // A server must already be running, since the first version is installed through the real
    // download path.
    ProjectSpec first = ManyBundles("Hall", "1", 3, 3000, 0);
    BuildProject(first, work(), site());
    auto install = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(install));
    ASSERT_EQ(install->error(), "");
    // The second version starts as a copy, so b1 is the only bundle whose content differs and
    // hall_b1.ab is the one the update has to fetch.
    ProjectSpec second = first;
    second.version = "2";
    second.bundles["b1"]["data.txt"] = Filler(3000, 101);
    BuildProject(second, work(), site());
    // The requests of the install are cut from the log, so that Log() afterwards holds only what
    // the test itself causes.
    fs::resize_file(requestLog(), 0);
  }
  fs::path ServerFolder(const std::string& version) const { return ServerProjectFolder(site(), "Hall", version); }
  // The file lies outside the served folder and reaches a client only when its path is given to
  // the server's --body option.
  fs::path Hostile(const std::string& name, const std::string& content) const {
    fs::path file = work() / "hostile" / name;
    fs::create_directories(file.parent_path());
    files::WriteText(file, content);
    return file;
  }
  std::string CheckError() {
    auto check = AssetBundleManager::CheckResUpdate("Hall");
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a string.
    EXPECT_TRUE(Run(check));
    EXPECT_EQ(check->result->updateType, UpdateType::Error);
    return check->error();
  }
};

TEST_F(HostileServerTest, AProjectNameThatLeavesTheDataDirectoryIsRefusedByEveryEntry) {
  ServeWithDevServer();
  // "../evil" names work()/evil from the data and the built-in root alike: a built-in copy there
  // would be extracted over itself, deleting the folder first.
  fs::path outside = work() / "evil" / kPlatform;
  fs::create_directories(outside);
  files::WriteText(outside / "keep.txt", "not the shell's");
  // A valid description makes the folder look like a real project, so a request that skipped the
  // name check would find something to work on.
  files::WriteText(outside / "project_build_info.json", R"({"version":"1","bundleInfos":[]})");
  auto result = std::make_shared<CheckUpdateResult>("../evil");
  // The result is filled in by hand, without the update check that would have refused the name.
  // The entries that take a result therefore have to check the name themselves.
  result->updateType = UpdateType::ExtractLocal;
  using Start = std::function<std::shared_ptr<OrvoABManager::AsyncOperationBase>()>;
  // The calls are wrapped so that each one starts inside the loop under its own trace name, and
  // the common base type lets one loop run requests of different classes.
  const std::pair<const char*, Start> entries[] = {
      {"ReadyRes", [] { return AssetBundleManager::ReadyRes("../evil"); }},
      {"CheckResUpdate", [] { return AssetBundleManager::CheckResUpdate("../evil"); }},
      {"CheckResUpdates", [] { return AssetBundleManager::CheckResUpdates("../evil"); }},
      {"ExtractRes by name", [] { return AssetBundleManager::ExtractRes("../evil"); }},
      {"ExtractRes of a result", [&] { return AssetBundleManager::ExtractRes(result); }},
      {"UpdateOrDownloadRes of a result", [&] { return AssetBundleManager::UpdateOrDownloadRes(result); }},
      {"GetProjectDependencies", [] { return AssetBundleManager::GetProjectDependencies("../evil"); }},
  };
  for (const auto& [name, start] : entries) {
    SCOPED_TRACE(name);
    auto request = start();
    ASSERT_TRUE(Run(request));
    EXPECT_NE(request->error().find("refusing the project name \"../evil\": it is not one safe folder name"), std::string::npos)
        << request->error();
  }
  // This call returns no request that could carry an error, so the refusal arrives as an
  // exception.
  EXPECT_THROW(AssetBundleManager::ClearProjectCache("../evil"), std::runtime_error);
  EXPECT_EQ(ReadFileBytes(outside / "keep.txt").value(), "not the shell's");
  EXPECT_TRUE(Log().empty()) << "nothing was asked of the server";
}

TEST_F(HostileServerTest, AServerVersionThatCannotBePartOfAnAddressFailsTheQuery) {
  // The second text of each pair is how the message shows the version. It differs only for the
  // line break, which is printed as an escape; the percent-encoded dots are refused as they stand,
  // and an empty version is refused too.
  const std::pair<std::string, std::string> versions[] = {
      {"../1", "../1"}, {"2/../../1", "2/../../1"}, {"1?x=2", "1?x=2"}, {"1 2", "1 2"}, {"1\n2", "1\\n2"}, {"%2e%2e", "%2e%2e"}, {"", ""}};
  for (const auto& [version, quoted] : versions) {
    SCOPED_TRACE(quoted);
    ServeWithDevServer({"--body", "/versions/Hall/version.txt=" + Hostile("version.txt", version).string()});
    EXPECT_EQ(CheckError(), "获取版本出错:the version \"" + quoted +
                                "\" given for project Hall cannot be part of a download address (it must be one path component "
                                "without white space, '?', '#' or '%')");
    // The query has to stop at the version file: a request for a description would appear here
    // with a different path.
    for (const LoggedRequest& request : Log()) EXPECT_EQ(request.path, "/versions/Hall/version.txt");
    // The log is removed once the server has stopped, so the next round starts with an empty one
    // and sees only its own requests.
    StopServer();
    fs::remove(requestLog());
  }
}

TEST_F(HostileServerTest, BundleNamesNoFileSystemHoldsAreRefusedBeforeAnythingIsDeleted) {
  ServeWithDevServer();
  InstallThenPublishUpdate();
  ProjectBuildInfo honest = ReadDescription(ServerFolder("2"));
  // The first name is 303 bytes and exceeds the limit of 255; the others contain a line break and
  // the control character 1. The hexadecimal escape ends at the dot, because a dot is not a
  // hexadecimal digit.
  for (const std::string& name : {std::string(300, 'n') + ".ab", std::string("hall_b1\n.ab"), std::string("hall\x01.ab")}) {
    // Every round starts from the honest description, so exactly one bad name is present at a
    // time.
    ProjectBuildInfo description = honest;
    description.bundleInfos.push_back(BundleInfo(name, 10, std::string(32, '0')));
    files::WriteText(ServerFolder("2") / "project_build_info.json", description.ToJson());
    // An update of b1 is pending as well, so an unchanged folder shows that the names are checked
    // before any local file is replaced or removed.
    std::map<std::string, std::string> before = TreeContents(LocalFolder("Hall"));
    auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(update));
    EXPECT_NE(update->error().find("which is not a safe file name (one path component of at most 255 bytes without control characters"),
              std::string::npos)
        << update->error();
    // The message stays short even when the refused name alone is 303 bytes long.
    EXPECT_LT(update->error().size(), 600u);
    EXPECT_EQ(TreeContents(LocalFolder("Hall")), before);
    EXPECT_EQ(LocalVersion("Hall"), "1");
  }
  EXPECT_TRUE(RequestsFor(Log(), ".ab").empty());
}

TEST_F(HostileServerTest, ABundleLongerThanItsDescriptionSaysStopsAtThatLength) {
  fs::path huge = Hostile("huge.ab", std::string(4 * 1024 * 1024, 'h'));
  // The path contains version 2, so the install of version 1 still gets its real bundle from the
  // same server.
  ServeWithDevServer({"--body", "/Hall/2/StandaloneLinux64/hall_b1.ab=" + huge.string()});
  InstallThenPublishUpdate();
  // The size is read from the published description because the packed bundle need not be as long
  // as the data put into it.
  std::int64_t listed = 0;
  for (const BundleInfo& bundle : ReadDescription(ServerFolder("2")).bundleInfos) {
    if (bundle.bundleName == "hall_b1.ab") listed = bundle.bundleSize;
  }
  // A bundle that was not found would leave 0 here, and the checks below would then compare
  // against a meaningless limit.
  ASSERT_GT(listed, 0);
  // The second attempt shows that the first left nothing to resume from: it has to fail in the
  // same way, with the same limit.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto update = AssetBundleManager::UpdateOrDownloadRes("Hall");
    ASSERT_TRUE(Run(update));
    EXPECT_NE(update->error().find("the answer is longer than the " + std::to_string(listed) + " bytes listed for"), std::string::npos)
        << update->error();
    std::uintmax_t written = 0;
    // The prefix matches both the finished bundle and its temporary file, so excess bytes are
    // noticed under either name.
    for (const auto& entry : fs::directory_iterator(LocalFolder("Hall"))) {
      if (entry.path().filename().string().rfind("hall_b1.ab", 0) == 0) written = std::max(written, fs::file_size(entry.path()));
    }
    EXPECT_LE(written, static_cast<std::uintmax_t>(listed)) << "the disk holds no more than the listed length";
    // Since file_size throws for a missing file, this also requires the temporary file to exist,
    // emptied but not deleted.
    EXPECT_EQ(fs::file_size(LocalFolder("Hall") / "hall_b1.ab.tempFile"), 0u) << "nothing of the lying answer is kept to resume";
  }
}

TEST_F(HostileServerTest, VersionFilesAndDescriptionsStopAtTheirLimits) {
  ServeWithDevServer();
  InstallThenPublishUpdate();
  StopServer();
  // The long version file is served once. The later check gets the real version 2 and so reaches
  // the description, which is the next limit to test.
  ServeWithDevServer({"--body", "/versions/Hall/version.txt=" + Hostile("version.txt", std::string(10000, '1')).string() + ",1"});
  EXPECT_EQ(CheckError(), "获取版本出错:The answer is longer than the 4096 bytes allowed for it");

  OrvoABManager::AnswerLimits limits;
  // Only this limit is lowered; the others keep their defaults, so the short version file still
  // passes.
  limits.descriptionBytes = 100;
  OrvoABManager::AnswerLimits::Set(limits);
  EXPECT_EQ(CheckError(), "获取项目Hall文件列表出错:The answer is longer than the 100 bytes allowed for it");
  auto dependencies = AssetBundleManager::GetProjectDependencies("Hall");
  ASSERT_TRUE(Run(dependencies));
  EXPECT_NE(dependencies->error().find("The answer is longer than the 100 bytes allowed for it"), std::string::npos)
      << dependencies->error();
}

TEST_F(HostileServerTest, TheOnDemandDownloadAndTheDependencyQueryRefuseADescriptionOfAnotherVersion) {
  ServeWithDevServer();
  InstallThenPublishUpdate();
  // The server now announces version 2 while the description in that folder still says version 1,
  // as after a publication that was only half done.
  fs::copy_file(ServerFolder("1") / "project_build_info.json", ServerFolder("2") / "project_build_info.json",
                fs::copy_options::overwrite_existing);
  const std::string wrong = "/Hall/2/StandaloneLinux64/project_build_info.json is the description of version \"1\", not of version \"2\"";
  auto one = AssetBundleManager::DownloadOneAssetBundle("Hall", "b1");
  ASSERT_TRUE(Run(one));
  EXPECT_NE(one->error().find(wrong), std::string::npos) << one->error();
  // The description is compared with the announced version before any bundle is requested.
  EXPECT_TRUE(RequestsFor(Log(), ".ab").empty());
  // Version 1 was installed before this call, so the missing version file is an effect of the
  // refused download: a later check cannot take the folder for a complete version 1.
  EXPECT_EQ(LocalVersion("Hall"), std::nullopt) << "the local description no longer matches any version";

  auto dependencies = AssetBundleManager::GetProjectDependencies("Hall");
  ASSERT_TRUE(Run(dependencies));
  EXPECT_NE(dependencies->error().find(wrong), std::string::npos) << dependencies->error();
}

}  // namespace
}  // namespace tilehaven::test
