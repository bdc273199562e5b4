// The verdicts of an update check in UPDATE mode, against the dev server and against nginx.
#include <gtest/gtest.h>

#include "check_fixture.h"
#include "platform/services/file_system.h"

namespace OrvoABManager::test {
namespace {

// Runs the successful verdicts of an update check against both kinds of server: Download,
// DownloadZip, Update and the two ways to DontNeedUpdate. SetUp starts the server on a site that
// is still empty, and each test then packs its builds, fills the data directory if it needs a
// local version, and initialises last. The expected names and sizes are taken from the packed
// files, not written out as numbers.
class VerdictsTest : public CheckTest, public testing::WithParamInterface<ServerKind> {
 protected:
  void SetUp() override {
    CheckTest::SetUp();
    // The option reaches the dev server only, since StartServer drops the options for nginx.
    StartServer(GetParam(), {"--request-log", RequestLog().string()});
  }
  fs::path RequestLog() const { return folder.path() / "requests.jsonl"; }
};

TEST_P(VerdictsTest, DownloadBundleByBundleWithoutAnArchive) {
  Pack("Hall", "1.0.0", TwoBundles("first"));
  InitializeFor(url);
  auto check = Check("Hall");
  ASSERT_EQ(check->error(), "");
  const CheckUpdateResult& result = *check->result;
  EXPECT_EQ(result.updateType, UpdateType::Download);
  EXPECT_EQ(result.version, "1.0.0");
  ProjectBuildInfo description = ServerDescription("Hall", "1.0.0");
  std::vector<std::string> expected = BundleNames(description.bundleInfos);
  expected.push_back("project_build_info.json");
  ASSERT_TRUE(result.need_update_bundles.has_value());
  EXPECT_EQ(BundleNames(*result.need_update_bundles), expected) << "description order, the description itself last";
  // The description is listed with size 0 and no digest, so it adds nothing to updateSize.
  EXPECT_EQ(result.need_update_bundles->back(), BundleInfo("project_build_info.json", 0, ""));
  std::int64_t total = 0;
  // The total runs over the description's own bundles, since all of them are missing locally.
  for (const BundleInfo& bundle : description.bundleInfos) total += bundle.bundleSize;
  EXPECT_EQ(result.updateSize, total);
  EXPECT_EQ(result.message, "新增血战到底 first");
  EXPECT_EQ(result.updateDate, "2024-05-01");
  EXPECT_FALSE(fs::exists(OrvoABTools::DataPath("Hall"))) << "a check writes nothing when something is to fetch";
}

TEST_P(VerdictsTest, DownloadZipWhenTheServerOffersTheArchive) {
  Pack("Hall", "1.0.0", TwoBundles("first"), "--zip");
  InitializeFor(url);
  auto check = Check("Hall");
  ASSERT_EQ(check->error(), "");
  EXPECT_EQ(check->result->updateType, UpdateType::DownloadZip);
  EXPECT_EQ(check->result->updateSize, static_cast<std::int64_t>(fs::file_size(ServerProject("Hall", "1.0.0") / "Hall.zip")));
  // The list stays unset for an archive, so callers must test it before reading it.
  EXPECT_FALSE(check->result->need_update_bundles.has_value());
  EXPECT_FLOAT_EQ(check->progress(), 1.0f);
  // Only the dev server writes the request log, so these two checks are left out for nginx.
  if (GetParam() == ServerKind::DevServer) {
    std::string requests = tilehaven::files::ReadText(RequestLog());
    EXPECT_NE(requests.find("\"method\":\"HEAD\""), std::string::npos) << requests;
    EXPECT_EQ(requests.find("project_build_info.json"), std::string::npos) << "no description is fetched: " << requests;
  }
}

TEST_P(VerdictsTest, UpdateListsTheBundlesWhoseDigestDiffers) {
  Pack("Hall", "1.0.0", TwoBundles("first"));
  // The editions differ in the lua bundle only. The config bundle has the same content in both
  // builds, so it must not appear in the list below.
  Pack("Hall", "1.0.1", TwoBundles("second"));
  InstallLocal("Hall", "1.0.0");
  // Written with a line ending to show that the trimmed text is what gets compared and reported.
  tilehaven::files::WriteText(Site() / "versions" / "Hall" / "version.txt", "1.0.1\r\n");
  InitializeFor(url);
  auto check = Check("Hall");
  ASSERT_EQ(check->error(), "");
  const CheckUpdateResult& result = *check->result;
  EXPECT_EQ(result.updateType, UpdateType::Update);
  EXPECT_EQ(result.version, "1.0.1") << "the version file is trimmed";
  ASSERT_TRUE(result.need_update_bundles.has_value());
  EXPECT_EQ(BundleNames(*result.need_update_bundles), (std::vector<std::string>{"hall_lua.ab", "project_build_info.json"}));
  // Only the changed bundle counts towards the size, not the whole build.
  EXPECT_EQ(result.updateSize, static_cast<std::int64_t>(fs::file_size(ServerProject("Hall", "1.0.1") / "hall_lua.ab")));
  EXPECT_EQ(OrvoABTools::LocalResVersion("Hall"), "1.0.0") << "nothing is recorded before the update";
}

TEST_P(VerdictsTest, DontNeedUpdateByVersionLooksAtNoContent) {
  Pack("Hall", "1.0.0", TwoBundles("first"));
  InstallLocal("Hall", "1.0.0");
  // The local copy is now incomplete, yet equal versions end the check before any bundle is looked
  // at. A check is therefore no means of finding lost files.
  fs::remove(OrvoABTools::LocalResPath("Hall", "hall_lua.ab"));
  InitializeFor(url);
  auto check = Check("Hall");
  ASSERT_EQ(check->error(), "");
  EXPECT_EQ(check->result->updateType, UpdateType::DontNeedUpdate);
  EXPECT_FALSE(check->result->need_update_bundles.has_value());
  EXPECT_FLOAT_EQ(check->progress(), 0.0f) << "marked completed";
}

TEST_P(VerdictsTest, DontNeedUpdateByDigestsRecordsTheServerVersion) {
  // Two versions with the same contents: the version comparison fails and the digests decide.
  Pack("Hall", "1.0.0", TwoBundles("same"));
  Pack("Hall", "1.0.1", TwoBundles("same"));
  InstallLocal("Hall", "1.0.0");
  InitializeFor(url);
  auto check = Check("Hall");
  ASSERT_EQ(check->error(), "");
  EXPECT_EQ(check->result->updateType, UpdateType::DontNeedUpdate);
  // The list is set but empty, because the digests were compared. When equal versions end the
  // check, it is not set at all.
  ASSERT_TRUE(check->result->need_update_bundles.has_value());
  EXPECT_TRUE(check->result->need_update_bundles->empty());
  EXPECT_EQ(check->result->updateSize, 0);
  // The check itself writes this version, as no update will follow that could do so. A later check
  // can then stop at the version comparison.
  EXPECT_EQ(OrvoABTools::LocalResVersion("Hall"), "1.0.1");
  EXPECT_EQ(check->result->message, "新增血战到底 same");
}

// Every test above runs once per server, and ServerName supplies the ending of its name.
INSTANTIATE_TEST_SUITE_P(Servers, VerdictsTest, testing::Values(ServerKind::DevServer, ServerKind::Nginx), ServerName);

}  // namespace
}  // namespace OrvoABManager::test
