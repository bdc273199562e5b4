// The version and file queries against the dev server.
#include <gtest/gtest.h>

#include <algorithm>

#include "check_fixture.h"
#include "platform/services/file_system.h"
#include "resources/requests/GetFileFromServerRequest.h"
#include "resources/requests/GetProjectVersionRequest.h"

namespace OrvoABManager::test {
namespace {

// Tests the two queries that an update check builds on, a project's version and a single file of
// one version, against a dev server that holds Hall 1.2.3. SetUp packs, starts the server and
// initialises in that order, so each test can send its query at once. Failed queries are judged by
// their error and by the message found in the log.
class ServerQueriesTest : public CheckTest {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    Pack("Hall", "1.2.3", TwoBundles("first"));
    StartServer(ServerKind::DevServer);
    InitializeFor(url);
  }
  // Compares whole messages, so a caller must pass the full text including the url.
  bool Logged(const std::string& text) const {
    return std::any_of(logged.begin(), logged.end(), [&](const auto& entry) { return entry.condition == text; });
  }
};

TEST_F(ServerQueriesTest, DefaultQueryReadsTheTrimmedVersionFile) {
  // Replaces the file while the server is already running. The line ending must not show up in the
  // version.
  tilehaven::files::WriteText(Site() / "versions" / "Hall" / "version.txt", "1.2.3\r\n");
  auto request = AssetBundleManager::GetProjectVersion("Hall");
  // Asking again while the first request is pending returns that same request instead of a new
  // one.
  EXPECT_EQ(AssetBundleManager::GetProjectVersion("Hall"), request);
  EXPECT_NE(engine->FindObject("OrvoABManager.GetProjectVersionDefault"), nullptr) << "the query lives on its object";
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->version, "1.2.3");
  // The object is still due for removal when the request finishes, and this extra frame lets that
  // happen.
  engine->RunFrame();
  EXPECT_EQ(engine->FindObject("OrvoABManager.GetProjectVersionDefault"), nullptr) << "and goes when it answered";
}

TEST_F(ServerQueriesTest, MissingVersionFileIsLogged) {
  // Games was never packed, so it has no version file in the site.
  auto request = AssetBundleManager::GetProjectVersion("Games");
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "HTTP/1.1 404 Not Found");
  EXPECT_TRUE(Logged("网络路径:" + url + "/versions/Games/version.txt 不存在! 请检查地址填写是否正确!"));
}

TEST_F(ServerQueriesTest, FileOfAProjectVersion) {
  auto request = AssetBundleManager::GetFileFromServer("Hall", "1.2.3", "project_build_info.json");
  // Requests with the same project, version and file name are shared while pending.
  EXPECT_EQ(AssetBundleManager::GetFileFromServer("Hall", "1.2.3", "project_build_info.json"), request);
  ASSERT_TRUE(Finish(request));
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->request_url, url + "/Hall/1.2.3/StandaloneLinux64/project_build_info.json");
  EXPECT_EQ(request->text, tilehaven::files::ReadText(ServerProject("Hall", "1.2.3") / "project_build_info.json"));
  EXPECT_FLOAT_EQ(request->progress(), 0.0f);

  // Hall exists but has no such version, so the 404 concerns the file and not the project.
  auto missing = AssetBundleManager::GetFileFromServer("Hall", "9.9.9", "project_build_info.json");
  ASSERT_TRUE(Finish(missing));
  EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");
  EXPECT_TRUE(Logged("网络路径:" + missing->request_url + " 不存在!请检查 url 填写是否正确!"));
}

}  // namespace
}  // namespace OrvoABManager::test
