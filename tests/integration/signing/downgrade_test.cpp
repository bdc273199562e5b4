// A signed build and a server that claims an older version: the older description is validly
// signed, so only its sequence number tells the downgrade.
#include <gtest/gtest.h>

#include "integration/ready_command/ready_runner.h"
#include "signed_projects.h"

namespace tilehaven::test {
namespace {

// Every test starts with version 2 installed by a real run and a server whose version.txt then
// says "1". Both signed builds stay on the server, so a test only has to change the app's settings
// or pack again before it runs the command.
class DowngradeTest : public ReadyCommandTest {
 protected:
  void SetUp() override {
    ReadyCommandTest::SetUp();
    key_ = GenerateKeyPair(work() / "keys");
    // Comes after the key pair, whose public half goes into the JSON, and before the first run,
    // which reads it.
    WriteAppSettings("");
    // Packed one after the other into one server folder: sequence numbers 1 and 2.
    BuildSignedProject(ManyBundles("Hall", "1", 2, 800, 0), work(), site(), key_.privateKey);
    BuildSignedProject(ManyBundles("Hall", "2", 2, 800, 5), work(), site(), key_.privateKey);
    Serve();
    ReadyRun installed = Ready(Arguments("Hall"));
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    ASSERT_EQ(LocalVersion("Hall"), "2");
    ClaimVersion("1");
  }
  // Rewrites the whole file. `more` is pasted in before the closing brace, so it has to be empty
  // or begin with a comma.
  void WriteAppSettings(const std::string& more) const {
    files::WriteText(app() / "app.json", "{\"resource_public_key\":\"" + key_.compactPublicKey + "\"" + more + "}");
  }
  void ClaimVersion(const std::string& version) const { files::WriteText(site() / "versions" / "Hall" / "version.txt", version); }

  KeyPair key_;
};

TEST_F(DowngradeTest, AnOlderSignedDescriptionIsRefusedAndTheInstalledVersionStays) {
  ReadyRun run = Ready(Arguments("Hall"));
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.err.find(url() + "/Hall/1/" + kPlatform +
                         "/project_build_info.json offers version \"1\" with the sequence number 1, older than the installed "
                         "version \"2\" (sequence number 2): the downgrade is refused (the app setting allow_resource_downgrade "
                         "allows it)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(LocalVersion("Hall"), "2");
  EXPECT_EQ(Mismatch("Hall", "2"), "");
}

TEST_F(DowngradeTest, TheAppSettingAllowsTheRollback) {
  // The key is written again along with the permission, so the rollback is still made with
  // signature checking on.
  WriteAppSettings(",\"allow_resource_downgrade\":1");
  ReadyRun run = Ready(Arguments("Hall"));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(LocalVersion("Hall"), "1");
  EXPECT_EQ(Mismatch("Hall", "1"), "");
}

TEST_F(DowngradeTest, AnOlderVersionSignedAnewWithAHigherNumberIsARollbackTheAppTakes) {
  // The installed build has number 2, so number 3 passes without the downgrade setting although
  // the version text goes from "2" back to "1".
  BuildSignedProject(ManyBundles("Hall", "1", 2, 800, 0), work(), site(), key_.privateKey);  // sequence number 3
  ClaimVersion("1");
  ReadyRun run = Ready(Arguments("Hall"));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(LocalVersion("Hall"), "1");
  EXPECT_EQ(Mismatch("Hall", "1"), "");
}

}  // namespace
}  // namespace tilehaven::test
