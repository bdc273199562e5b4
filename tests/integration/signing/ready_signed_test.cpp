// `tilehaven ready` with a resource signing key in the app's app.json.
#include <gtest/gtest.h>

#include "integration/ready_command/ready_runner.h"
#include "signed_projects.h"

namespace tilehaven::test {
namespace {

// SetUp only makes the key pair. Each test writes its own app.json and packs its own project
// before serving, because the setting and the signing are what vary from test to test.
class SignedReadyTest : public ReadyCommandTest {
 protected:
  void SetUp() override {
    ReadyCommandTest::SetUp();
    key_ = GenerateKeyPair(work() / "keys");
  }
  void WriteAppSettings(const std::string& json) const { files::WriteText(app() / "app.json", json); }
  // A complete JSON object with the key as its one setting, for passing to WriteAppSettings as it
  // is.
  std::string KeySetting() const { return "{\"resource_public_key\":\"" + key_.compactPublicKey + "\"}"; }

  KeyPair key_;
};

TEST_F(SignedReadyTest, ASignedProjectIsMadeReadyWithTheKeyOfAppJson) {
  WriteAppSettings(KeySetting());
  BuildSignedProject(ManyBundles("Hall", "1", 2, 800, 0), work(), site(), key_.privateKey);
  Serve();
  ReadyRun run = Ready(Arguments("Hall"));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Mismatch("Hall", "1"), "");
  EXPECT_TRUE(fs::exists(LocalFolder("Hall") / "project_build_info.json.sig"));
  EXPECT_EQ(run.err.find("resource signatures are not checked"), std::string::npos) << run.err;
}

TEST_F(SignedReadyTest, AnUnsignedServerFailsTheRunAndWritesNothing) {
  WriteAppSettings(KeySetting());
  // The empty key path packs the project unsigned, while the app's settings still ask for a
  // signature.
  BuildSignedProject(ManyBundles("Hall", "1", 2, 800, 0), work(), site(), {});
  Serve();
  ReadyRun run = Ready(Arguments("Hall"));
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("project Hall: the description " + url() + "/Hall/1/" + kPlatform + "/project_build_info.json is refused"),
            std::string::npos)
      << run.err;
  // Neither the version record nor a bundle may exist: the refusal of the description has to come
  // before the first write to the project.
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "version.txt"));
  EXPECT_FALSE(fs::exists(LocalFolder("Hall") / "hall_b0.ab"));
}

TEST_F(SignedReadyTest, AMalformedKeyStopsTheRunBeforeAnythingIsFetched) {
  WriteAppSettings(R"({"resource_public_key":"not a key"})");
  BuildSignedProject(ManyBundles("Hall", "1", 2, 800, 0), work(), site(), {});
  Serve();
  ReadyRun run = Ready(Arguments("Hall"));
  EXPECT_EQ(run.exitCode, 1);
  // The expected text stops after the setting's name, so the wording of the reason that follows is
  // left free.
  EXPECT_NE(run.err.find("tilehaven ready: cannot take the resource signing key from the app's settings: " + (app() / "app.json").string() +
                         ": resource_public_key: "),
            std::string::npos)
      << run.err;
  // A missing log and an empty one both count as no request. The exists test comes first because
  // file_size throws for a missing file.
  EXPECT_FALSE(fs::exists(requestLog()) && fs::file_size(requestLog()) > 0) << "no request was made";
  EXPECT_FALSE(fs::exists(data() / "Hall"));
}

TEST_F(SignedReadyTest, WithoutAKeyTheRunWarnsOnceThatSignaturesAreNotChecked) {
  // The file is there but has no resource_public_key, so it is the missing setting that turns
  // checking off.
  WriteAppSettings(R"({"appVersion":"1.0"})");
  BuildSignedProject(ManyBundles("Hall", "1", 2, 800, 0), work(), site(), {});
  Serve();
  ReadyRun run = Ready(Arguments("Hall"));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string warning = "Warning: resource signatures are not checked";
  std::size_t first = run.err.find(warning);
  EXPECT_NE(first, std::string::npos) << run.err;
  // Searches on from behind the first hit. If there was none, npos plus the length wraps round to
  // a small offset and this search finds nothing either, so only the expectation above fails.
  EXPECT_EQ(run.err.find(warning, first + warning.size()), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tilehaven::test
