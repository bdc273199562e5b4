// AssetBundleManager initialisation: profiles, defaults, failures and retry, settings made early.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "resources/GetProjectVersionDefault.h"
#include "resources/ObjectKind.h"
#include "resources/ServerFilePath.h"
#include "support/resource_manager_fixture.h"
#include "test_queries.h"

namespace OrvoABManager {
namespace {

// Follows AssetBundleManager from its first call to the initialised state: profiles are read from
// the settings file, default strategies installed, and failures reported and retried. Much of it
// concerns order, since settings may be made before, during or after initialisation and some are
// held until it succeeds. These settings repeat both "Default" and the project "Hall" on purpose,
// so a test can tell which of two matching profiles is used.
constexpr const char* kSettings = R"({"profiles": [
  {"name": "Default", "url": "http://127.0.0.1:1/res", "updateModel": 0},
  {"name": "hall", "ProjectName": "Hall", "url": "http://127.0.0.1:1/hall", "updateModel": 0},
  {"name": "hall-again", "ProjectName": "Hall", "url": "http://127.0.0.1:1/second"},
  {"name": "Default", "url": "http://127.0.0.1:1/second-default"},
  {"name": "games", "ProjectName": "Games", "updateModel": 1}
]})";

// The tests look only at its type, using dynamic_cast to tell which strategy is installed.
class StubServerPath final : public IServerFilePath {
 public:
  std::string ServerPath(const std::string& url, const std::string&, const std::string&, const std::string& file) const override {
    return url + "/flat/" + file;
  }
};

class ManagerInitTest : public test::ManagerTest {};

TEST_F(ManagerInitTest, InitialisationReadsTheProfilesAndInstallsTheDefaults) {
  WriteSettings(kSettings);
  // No frame runs between the two calls, so the second finds the first still pending and must
  // return the same request.
  auto first = AssetBundleManager::InitializeAsync();
  auto second = AssetBundleManager::InitializeAsync();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second) << "one initialisation at a time";
  EXPECT_FALSE(first->isDone()) << "it waits a frame before reading";
  EXPECT_THROW(AssetBundleManager::GetProfile(), std::logic_error);

  ASSERT_TRUE(Finish(first));
  EXPECT_EQ(first->error(), "");
  EXPECT_FLOAT_EQ(first->progress(), 1.0f);
  EXPECT_TRUE(AssetBundleManager::isInited());
  // Duplicates are kept and the file's order is preserved; the first-match rule of GetProfile and
  // the indexes used in these tests build on that.
  ASSERT_EQ(AssetBundleManager::profiles().size(), 5u);
  EXPECT_EQ(AssetBundleManager::profiles()[1].name, "hall");
  // A kind is identified by the address of its ObjectKind, so comparing pointers is enough to
  // compare types.
  EXPECT_EQ(AssetBundleManager::getProjectVersion(), &ObjectKind::Of<GetProjectVersionDefault>());
  EXPECT_NE(dynamic_cast<DefaultServerFilePath*>(AssetBundleManager::ServerFilePath().get()), nullptr);

  // Callers have to handle this null: after success there is no request to wait on.
  EXPECT_EQ(AssetBundleManager::InitializeAsync(), nullptr) << "none once initialised";
  EXPECT_EQ(AssetBundleManager::async_cache.count("Initialize"), 1u) << "the key stays taken for one frame";
  Frames(1);
  EXPECT_EQ(AssetBundleManager::async_cache.count("Initialize"), 0u);
}

TEST_F(ManagerInitTest, ProfileChoice) {
  WriteSettings(kSettings);
  // The inner catch checks the message and rethrows, leaving the type to EXPECT_THROW.
  EXPECT_THROW(
      {
        try {
          AssetBundleManager::GetProfile("Hall");
        } catch (const std::logic_error& error) {
          EXPECT_STREQ(error.what(), "AssetBundleManager 没有初始化!请调用 AssetBundleManager.InitializeAsync() 进行初始化!");
          throw;
        }
      },
      std::logic_error);
  Initialize();
  EXPECT_EQ(AssetBundleManager::GetProfile()->url, "http://127.0.0.1:1/res") << "the first Default profile";
  EXPECT_EQ(AssetBundleManager::GetProfile("Hall")->name, "hall") << "the first profile of the project wins";
  EXPECT_EQ(AssetBundleManager::GetProfile("Games")->updateModel, UpdateMode::LOCAL);
  // A project without a profile of its own falls back to Default instead of failing.
  EXPECT_EQ(AssetBundleManager::GetProfile("Unknown")->name, "Default");
  // The lookup goes by ProjectName, not by the profile's name: a profile named "hall" exists, but
  // its project is "Hall", so Default is returned.
  EXPECT_EQ(AssetBundleManager::GetProfile("hall")->name, "Default") << "project names compare case-sensitively";
}

TEST_F(ManagerInitTest, UpdateUrlAfterInitialisation) {
  WriteSettings(kSettings);
  Initialize();
  // Both Hall profiles change, including the second one that GetProfile does not return.
  AssetBundleManager::SetProjectUpdateUrl("http://127.0.0.1:2/hall", "Hall");
  EXPECT_EQ(AssetBundleManager::profiles()[1].url, "http://127.0.0.1:2/hall");
  EXPECT_EQ(AssetBundleManager::profiles()[2].url, "http://127.0.0.1:2/hall");
  EXPECT_EQ(AssetBundleManager::GetProfile()->url, "http://127.0.0.1:1/res") << "a project name leaves the Default profile";
  EXPECT_EQ(AssetBundleManager::GetProfile("Unknown")->url, "http://127.0.0.1:1/res") << "no profile is added";

  // Without a project name the url goes to every profile, including those of named projects and
  // "Games", which had none.
  AssetBundleManager::SetProjectUpdateUrl("http://127.0.0.1:3");
  for (const Profile& profile : AssetBundleManager::profiles()) EXPECT_EQ(profile.url, "http://127.0.0.1:3") << profile.name;
}

TEST_F(ManagerInitTest, SettingsMadeBeforeInitialisationWinOverItsDefaults) {
  WriteSettings(kSettings);
  AssetBundleManager::SetServerFilePath(std::make_shared<StubServerPath>());
  // This url and the one for all projects below are held until the profiles are read, then applied
  // in call order. The general one comes last and so replaces the one for Games; the reverse order
  // would leave Games with its own.
  AssetBundleManager::SetProjectUpdateUrl("http://127.0.0.1:4/games", "Games");
  AssetBundleManager::SetGetProjectVersion<checktest::ScriptedQuery>();
  AssetBundleManager::SetProjectUpdateUrl("http://127.0.0.1:4");
  EXPECT_EQ(AssetBundleManager::async_cache.count("Initialize"), 1u) << "a setting starts initialisation";
  // The registered query is held back as well, so nothing is visible until initialisation
  // finishes.
  EXPECT_EQ(AssetBundleManager::getProjectVersion(), nullptr);

  // The settings above already started initialisation, so this call joins the running request.
  ASSERT_TRUE(Finish(AssetBundleManager::InitializeAsync()));
  EXPECT_EQ(AssetBundleManager::getProjectVersion(), &ObjectKind::Of<checktest::ScriptedQuery>())
      << "the registered kind replaces the default query";
  EXPECT_EQ(AssetBundleManager::GetProfile("Games")->url, "http://127.0.0.1:4") << "applied in call order";
  EXPECT_NE(dynamic_cast<DefaultServerFilePath*>(AssetBundleManager::ServerFilePath().get()), nullptr)
      << "initialisation installs the default strategy over an earlier one";

  AssetBundleManager::SetServerFilePath(std::make_shared<StubServerPath>());
  EXPECT_NE(dynamic_cast<StubServerPath*>(AssetBundleManager::ServerFilePath().get()), nullptr) << "after it, a strategy stays";
  // A null strategy is refused with an exception rather than taken as a return to the default.
  EXPECT_THROW(AssetBundleManager::SetServerFilePath(nullptr), std::invalid_argument);
}

// With the flag false no query is installed, so getProjectVersion stays null even after a
// successful initialisation.
TEST_F(ManagerInitTest, DefaultProfileCanDeclineTheDefaultQuery) {
  WriteSettings(R"({"profiles": [{"name": "Default", "useDefaultGetProjectVersion": false}]})");
  Initialize();
  EXPECT_EQ(AssetBundleManager::getProjectVersion(), nullptr);
}

// One way for the settings to be unusable. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores.
struct BrokenSettings {
  const char* name;
  const char* json;  // nullptr: no file at all
  // Texts the error must contain besides the path of the settings file, which is required in each
  // case.
  std::vector<std::string> mentions;
};

// ManagerTest is already a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class InitialisationFailureTest : public test::ManagerTest, public testing::WithParamInterface<BrokenSettings> {};

TEST_P(InitialisationFailureTest, FailsWithTheReasonThenRetries) {
  const BrokenSettings& broken = GetParam();
  if (broken.json != nullptr) WriteSettings(broken.json);
  // Starts initialisation and leaves a url waiting. The last check of this test needs that url to
  // outlive the failed attempt.
  AssetBundleManager::SetProjectUpdateUrl("http://127.0.0.1:5");
  auto failed = AssetBundleManager::InitializeAsync();
  ASSERT_TRUE(Finish(failed));
  EXPECT_NE(failed->error(), "");
  EXPECT_NE(failed->error().find(SettingsFile().string()), std::string::npos) << failed->error();
  for (const std::string& mention : broken.mentions) EXPECT_NE(failed->error().find(mention), std::string::npos) << failed->error();
  EXPECT_FALSE(AssetBundleManager::isInited());
  EXPECT_THROW(AssetBundleManager::GetProfile(), std::logic_error);
  // Exactly one log entry may equal the error, so a layer that logged the same failure again would
  // break this.
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(), [&](const auto& entry) { return entry.condition == failed->error(); }), 1)
      << "the failure is logged once, where it is decided";

  WriteSettings(kSettings);
  // The "Initialize" key stays in the cache for a frame after completion. This frame lets it go,
  // so that the next call starts a new request instead of returning the failed one.
  Frames(1);
  auto retry = AssetBundleManager::InitializeAsync();
  ASSERT_NE(retry, nullptr) << "a failed initialisation can be tried again";
  EXPECT_NE(retry, failed);
  ASSERT_TRUE(Finish(retry));
  EXPECT_EQ(retry->error(), "");
  EXPECT_TRUE(AssetBundleManager::isInited());
  // The settings file gives Hall another url, so this value can only come from the setting made
  // before the failure.
  EXPECT_EQ(AssetBundleManager::GetProfile("Hall")->url, "http://127.0.0.1:5") << "a setting made before survives the failure";
}

// The last two cases are well-formed JSON and fail only because no profile is named "Default":
// that profile is mandatory, even when another project has one.
INSTANTIATE_TEST_SUITE_P(
    Settings, InitialisationFailureTest,
    testing::Values(BrokenSettings{"Missing", nullptr, {"No such file"}}, BrokenSettings{"NotJson", "{\"profiles\": [", {"malformed"}},
                    BrokenSettings{"WrongType", R"({"profiles": [{"name": "Default", "updateModel": "UPDATE"}]})", {"updateModel"}},
                    BrokenSettings{"NoProfiles", "{}", {"\"Default\""}},
                    BrokenSettings{"NoDefault", R"({"profiles": [{"name": "hall", "ProjectName": "Hall"}]})", {"\"Default\""}}),
    [](const testing::TestParamInfo<BrokenSettings>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace OrvoABManager
