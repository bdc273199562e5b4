// Update checks that need no server: LOCAL mode, and a built-in copy in UPDATE mode.
#include <gtest/gtest.h>

#include "check_fixture.h"
#include "resources/requests/CheckResUpdatesRequest.h"

namespace OrvoABManager::test {
namespace {

// Checks the verdicts that rest only on the data directory and the built-in data, with no server
// to answer. Each row says which versions to place where, and the parameterised test packs them,
// deletes the site and compares the verdict. Two further tests cover a built-in copy in UPDATE
// mode and requests that fail before any project is looked at.
struct LocalCase {
  const char* name;
  const char* dataVersion;     // nullptr: nothing in the data directory
  const char* builtInVersion;  // nullptr: not built in
  UpdateType verdict;
};

class LocalModeTest : public CheckTest, public testing::WithParamInterface<LocalCase> {};

TEST_P(LocalModeTest, VerdictFromWhatIsOnTheDevice) {
  const LocalCase& situation = GetParam();
  if (situation.dataVersion != nullptr) {
    Pack("Hall", situation.dataVersion, TwoBundles("data"));
    InstallLocal("Hall", situation.dataVersion);
  }
  // This has to follow InstallLocal, because both builds pass through the same site folder when
  // the versions are equal. In BothSameVersion the lua contents still differ ("data" against
  // "built-in"), so DontNeedUpdate there comes from the equal versions.
  if (situation.builtInVersion != nullptr) PackToBuiltIn("Hall", situation.builtInVersion, TwoBundles("built-in"));
  fs::remove_all(Site());  // no server at all
  // The settings are written by hand because InitializeFor always sets updateModel to 0, and this
  // test needs 1.
  WriteSettings(R"({"profiles": [{"name": "Default", "url": "http://127.0.0.1:9", "updateModel": 1}]})");

  auto check = AssetBundleManager::CheckResUpdate("Hall");  // initialises on the way
  ASSERT_TRUE(Finish(check));
  EXPECT_EQ(check->error(), "") << "every verdict here is an answer";
  ASSERT_NE(check->result, nullptr);
  EXPECT_EQ(check->result->updateType, situation.verdict);
  // A project found nowhere leaves error() empty and reports itself through updateType and message
  // only.
  EXPECT_EQ(check->result->message, situation.verdict == UpdateType::Error ? "缺少Hall资源！" : "");
  EXPECT_EQ(check->result->version, "") << "no version is asked in LOCAL mode";
  EXPECT_FLOAT_EQ(check->progress(), 0.0f);
}

// GoogleTest builds the test names from these row names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Situations, LocalModeTest,
                         testing::Values(LocalCase{"BothSameVersion", "1.0.0", "1.0.0", UpdateType::DontNeedUpdate},
                                         LocalCase{"BothOtherVersion", "1.0.0", "1.0.1", UpdateType::ExtractLocal},
                                         LocalCase{"OnlyInData", "1.0.0", nullptr, UpdateType::DontNeedUpdate},
                                         LocalCase{"OnlyBuiltIn", nullptr, "1.0.0", UpdateType::ExtractLocal},
                                         LocalCase{"Nowhere", nullptr, nullptr, UpdateType::Error}),
                         [](const testing::TestParamInfo<LocalCase>& info) { return std::string(info.param.name); });

TEST_F(CheckTest, BuiltInCopyIsExtractedInUpdateModeToo) {
  PackToBuiltIn("Hall", "1.0.0", TwoBundles("built-in"));
  InitializeFor("http://127.0.0.1:9");  // never asked
  auto check = Check("Hall");
  ASSERT_EQ(check->error(), "");
  EXPECT_EQ(check->result->updateType, UpdateType::ExtractLocal);
}

TEST_F(CheckTest, EmptyProjectNameAndFailedInitialisation) {
  auto unnamed = AssetBundleManager::CheckResUpdate("");
  // Even a request that is bound to fail is not done when it is returned. It takes one engine
  // frame to set the error.
  EXPECT_FALSE(unnamed->isDone());
  engine->RunFrame();
  EXPECT_EQ(unnamed->error(), "项目名不能为空!");
  // No result is created for an empty name, unlike the Nowhere row, where the result holds the
  // Error verdict.
  EXPECT_EQ(unnamed->result, nullptr);

  auto uninitialised = AssetBundleManager::CheckResUpdates("Hall");  // no settings file
  ASSERT_TRUE(Finish(uninitialised));
  EXPECT_NE(uninitialised->error().find("the resource manager is not initialised: cannot read the profile settings"), std::string::npos)
      << uninitialised->error();
}

}  // namespace
}  // namespace OrvoABManager::test
