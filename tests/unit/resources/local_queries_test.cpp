// What the manager answers without a server: dependencies in LOCAL mode, the local copy of a
// project, the built-in probe, the text form of a check result and version-text trimming.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/util/white_space.h"
#include "resources/OrvoABTools.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/GetProjectDependenciesRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "support/resource_manager_fixture.h"

namespace OrvoABManager {
namespace {

using tilehaven::TrimWhiteSpace;

// Covers what AssetBundleManager can answer from files on disk, with the manager initialised in
// LOCAL mode before each fixture test. A test places a description or bundle where OrvoABTools
// says it belongs, asks the manager, and runs frames until the request is done. The two plain
// suites at the end need no manager and check only text: the printed form of CheckUpdateResult and
// the trimming of white space.
class LocalQueriesTest : public test::ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    // updateModel 1 is UpdateMode::LOCAL. The profile has no url, which FileRequestNeedsAUrl
    // relies on, and the file must exist before Initialize reads it.
    WriteSettings(R"({"profiles": [{"name": "Default", "updateModel": 1}]})");
    Initialize();
  }
  void WriteLocalDescription(const std::string& project, const std::string& json) {
    test::WriteFile(OrvoABTools::LocalResPath(project, "project_build_info.json"), json);
  }
};

TEST_F(LocalQueriesTest, DependenciesInLocalMode) {
  auto never = AssetBundleManager::GetProjectDependencies("Hall");
  ASSERT_TRUE(Finish(never));
  EXPECT_EQ(never->error(), "") << "a project never extracted has no dependencies";
  EXPECT_TRUE(never->dependencies().empty());

  WriteLocalDescription("Hall", R"({"dependenceProject": ["OrvoGameLuaFramework", "Common", "OrvoGameLuaFramework"]})");
  auto listed = AssetBundleManager::GetProjectDependencies("Hall");
  ASSERT_TRUE(Finish(listed));
  EXPECT_EQ(listed->error(), "");
  EXPECT_EQ(listed->dependencies(), (std::vector<std::string>{"OrvoGameLuaFramework", "Common", "OrvoGameLuaFramework"}))
      << "stored order, duplicates kept";
  // Progress stays at 0 even though the request is done, so completion has to be read from isDone.
  EXPECT_FLOAT_EQ(listed->progress(), 0.0f);
}

// A project name may not be empty or contain a slash. One bad entry refuses the whole description:
// in the first case "Common" comes before "../evil" and is still not listed.
TEST_F(LocalQueriesTest, DependenciesRefuseBadDescriptions) {
  struct Case {
    const char* description;
    const char* mention;
  };
  // A bad name is quoted in the error, a value of the wrong type is reported by its key, and text
  // that is not JSON by its file name.
  for (const Case& bad : {Case{R"({"dependenceProject": ["Common", "../evil"]})", "\"../evil\""},
                          Case{R"({"dependenceProject": ["a/b"]})", "\"a/b\""}, Case{R"({"dependenceProject": [""]})", "\"\""},
                          Case{R"({"dependenceProject": "Common"})", "dependenceProject"}, Case{"not json", "project_build_info.json"}}) {
    WriteLocalDescription("Hall", bad.description);
    auto request = AssetBundleManager::GetProjectDependencies("Hall");
    ASSERT_TRUE(Finish(request));
    EXPECT_NE(request->error().find(bad.mention), std::string::npos) << bad.description << ": " << request->error();
    EXPECT_TRUE(request->dependencies().empty()) << "nothing of a refused description is listed";
  }
}

TEST_F(LocalQueriesTest, EmptyProjectNameWaitsForTheEndOfTheFrame) {
  // Even a failure known at once is not done on return, so code that waits for completion sees the
  // same order of events as for a real request.
  auto request = AssetBundleManager::GetProjectDependencies("");
  EXPECT_FALSE(request->isDone());
  Frames(1);
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->error(), "项目名不能为空!");
  EXPECT_FLOAT_EQ(request->progress(), 1.0f);
}

TEST_F(LocalQueriesTest, LocalCopyOfAProject) {
  EXPECT_FALSE(AssetBundleManager::IsHaveResOnLocal("Hall"));
  EXPECT_EQ(AssetBundleManager::GetProjectCacheSize("Hall"), 0);
  test::WriteFile(OrvoABTools::LocalResPath("Hall", "hall_lua.ab"), std::string(1000, 'x'));
  EXPECT_FALSE(AssetBundleManager::IsHaveResOnLocal("Hall")) << "the description makes a local copy";
  WriteLocalDescription("Hall", "{}");
  EXPECT_TRUE(AssetBundleManager::IsHaveResOnLocal("Hall"));
  // 1000 bytes of bundle plus the two bytes of "{}".
  EXPECT_EQ(AssetBundleManager::GetProjectCacheSize("Hall"), 1002);

  AssetBundleManager::ClearProjectCache("Hall");
  EXPECT_FALSE(AssetBundleManager::IsHaveResOnLocal("Hall"));
  EXPECT_EQ(AssetBundleManager::GetProjectCacheSize("Hall"), 0);
  // Clearing removes the project's folder itself, not just the files in it.
  EXPECT_FALSE(std::filesystem::exists(OrvoABTools::DataPath("Hall")));
  AssetBundleManager::ClearProjectCache("Hall");  // nothing left: nothing happens
}

TEST_F(LocalQueriesTest, BuiltInProbeReadsTheDescriptionAFrameLater) {
  auto absent = AssetBundleManager::IsHaveBuiltInRes("Hall");
  EXPECT_FALSE(absent->isDone());
  ASSERT_TRUE(Finish(absent));
  EXPECT_FALSE(absent->isHave);
  EXPECT_EQ(absent->error(), "") << "absence is an answer, not a failure";

  // An empty object is enough for the probe to answer yes; no field is needed.
  test::WriteFile(OrvoABTools::BuildInDataPath("Hall", "project_build_info.json"), "{}");
  auto present = AssetBundleManager::IsHaveBuiltInRes("Hall");
  ASSERT_TRUE(Finish(present));
  EXPECT_TRUE(present->isHave);
  EXPECT_FLOAT_EQ(present->progress(), 1.0f);
}

TEST_F(LocalQueriesTest, FileRequestNeedsAUrl) {
  // The error is thrown by the call itself, not stored in a request. The inner catch checks the
  // text and rethrows, so that EXPECT_THROW can still check the type.
  EXPECT_THROW(
      {
        try {
          AssetBundleManager::GetFileFromServer("Hall", "1", "project_build_info.json");
        } catch (const std::invalid_argument& error) {
          EXPECT_STREQ(error.what(), "url is null ! 请配置后重试!");
          throw;
        }
      },
      std::invalid_argument);
  // The refused call must leave no entry in the cache, where a later call could find it.
  EXPECT_TRUE(AssetBundleManager::async_cache.empty());
}

TEST(CheckUpdateResultText, LinesInOrder) {
  CheckUpdateResult result("Hall");
  // The size is printed in units of 1024 bytes without rounding: 12345 / 1024 = 12.0556640625, and
  // 2048 / 1024 prints as a bare 2. An empty message or date keeps its line.
  result.updateType = UpdateType::DownloadZip;
  result.updateSize = 12345;
  result.version = "1.0.2";
  EXPECT_EQ(
      result.ToString(),
      "projectName:Hall\nUpdateType:DownloadZip\nupdateSize:12.0556640625kb\nmessage:\nversion:1.0.2\nupdate_date:\n需要更新的文件列表:\n");

  result.updateType = UpdateType::Update;
  result.updateSize = 2048;
  result.message = "新增血战到底";
  result.updateDate = "2024-05-01";
  // The list is optional. Left unset, as above, it prints its heading alone; once set, it adds one
  // bundle name per line without sizes.
  result.need_update_bundles = std::vector<BundleInfo>{{"hall_lua.ab", 2048, "x"}, {"project_build_info.json", 0, ""}};
  EXPECT_EQ(result.ToString(),
            "projectName:Hall\nUpdateType:Update\nupdateSize:2kb\nmessage:新增血战到底\nversion:1.0.2\nupdate_date:2024-05-01\n"
            "需要更新的文件列表:\nhall_lua.ab\nproject_build_info.json\n");
  EXPECT_EQ(CheckUpdateResult("P").updateType, UpdateType::Update);
  EXPECT_FALSE(CheckUpdateResult("P").need_update_bundles.has_value());
}

TEST(VersionTextTrim, WhiteSpaceAroundGoesInsideStays) {
  EXPECT_EQ(TrimWhiteSpace("1.2.3\r\n"), "1.2.3");
  EXPECT_EQ(TrimWhiteSpace(" \t1.2 3\n"), "1.2 3");
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // "1" would become part of \xBF. The ideographic space below is split before its "2" for the
  // same reason.
  EXPECT_EQ(TrimWhiteSpace("\xEF\xBB\xBF"
                           "1.0.1"),
            "1.0.1")
      << "byte-order mark";
  EXPECT_EQ(TrimWhiteSpace("\xE3\x80\x80"
                           "2\xC2\xA0"),
            "2")
      << "ideographic and no-break spaces";
  EXPECT_EQ(TrimWhiteSpace(" \r\n"), "");
  // This character ends in byte 80, as the ideographic space E3 80 80 does, so trimming byte by
  // byte instead of by whole characters would damage it.
  EXPECT_EQ(TrimWhiteSpace("\xE4\xB8\x80"), "\xE4\xB8\x80") << "other characters stay";
}

}  // namespace
}  // namespace OrvoABManager
