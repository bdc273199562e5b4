// The version check's request body and the reading of its answer.
#include <gtest/gtest.h>

#include <string>

#include "platform/process_reset.h"
#include "platform/services/app_paths.h"
#include "platform/services/preferences.h"
#include "startup/AppConfig.h"
#include "startup/CheckVersionModel.h"
#include "startup/CheckVersionReq.h"
#include "support/test_paths.h"

namespace {

// Covers the two halves of the version check: building the request's JSON from AppConfig and the
// stored preferences, and turning the server's answer into a CheckVersionModel. Tests that touch
// settings or preferences run in this fixture, which resets the process-wide state before and
// after each test and points the paths into a fresh temporary folder. The folder member outlives
// TearDown, so the second reset still finds it on disk. The parsing tests work on plain text and
// need no fixture.
class CheckVersionReqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tilehaven::ResetProcessState();
    tilehaven::AppPaths::Set({folder.path() / "data", folder.path() / "builtin", folder.path() / "cache"});
  }
  void TearDown() override { tilehaven::ResetProcessState(); }
  tilehaven::test::TemporaryFolder folder;
};

TEST_F(CheckVersionReqTest, DefaultsWithoutAStoredUserGiveTheServersExpectedBody) {
  // Comparing the whole string pins the order of the members as well as the values. The os goes
  // out as a quoted string although the setting is a number.
  EXPECT_EQ(CheckVersionReq::FromAppConfig().ToJson(), R"({"u_id":0,"channel":0,"os":"0","version":"1.0.0","game_id":2})");
}

TEST_F(CheckVersionReqTest, CarriesTheSettingsAndTheStoredUser) {
  AppConfig::channel = 23;
  AppConfig::os_type = 3;
  // The quotes in the version must come out escaped, or they would end the JSON string early.
  AppConfig::app_version = "1.2.\"3\"";
  // The user id is stored as a string. 9007199254740993 is 2^53 + 1, which a double cannot hold,
  // so any detour through floating point would show up as ...992.
  tilehaven::Preferences::SetString("current_u_id", "9007199254740993");
  EXPECT_EQ(CheckVersionReq::FromAppConfig().ToJson(),
            R"({"u_id":9007199254740993,"channel":23,"os":"3","version":"1.2.\"3\"","game_id":2})");
}

TEST_F(CheckVersionReqTest, AStoredUserOfAnotherTypeCountsAsNone) {
  // An int under the same key is not converted: the request carries 0, not 77.
  tilehaven::Preferences::SetInt("current_u_id", 77);
  EXPECT_EQ(CheckVersionReq::FromAppConfig().u_id, 0);
}

TEST(CheckVersionReqUserId, OnlyWholeSixtyFourBitIntegersCount) {
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  // White space around the number is dropped and one sign is accepted, but anything left over
  // makes the whole text count as 0. The last two rows sit on the upper limit: 2^63 - 1 is kept,
  // while 2^63 no longer fits and gives 0 instead of wrapping or being capped.
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"12x", 0},
      {"1.5", 0},
      {" 42\n", 42},
      {"+42", 42},
      {"+-42", 0},
      {"-7", -7},
      {"9223372036854775807", 9223372036854775807LL},
      {"9223372036854775808", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckVersionReq::ParseUserId(c.text), c.expected) << '"' << c.text << '"';
}

TEST(CheckVersionModelTest, ReadsMembersByNameAndIgnoresOthers) {
  auto model = CheckVersionModel::FromJson(
      R"({"package":"https://dl/app.apk","tag":7,"extra":[1],"code":0,"update":1,"resource":"http://res","os":"0","channel":5})");
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(model.value().code, 0);
  EXPECT_EQ(model.value().update, 1);
  EXPECT_EQ(model.value().tag, 7);
  EXPECT_EQ(model.value().channel, 5);
  EXPECT_EQ(model.value().resource, "http://res");
  EXPECT_EQ(model.value().package, "https://dl/app.apk");
}

TEST(CheckVersionModelTest, MissingOrNullNumbersAreZero) {
  // An absent member and an explicit null end up alike: 0 for a number, an empty string for a
  // text.
  auto model = CheckVersionModel::FromJson(R"({"resource":"http://res","update":null})");
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(model.value().code, 0);
  EXPECT_EQ(model.value().update, 0);
  EXPECT_EQ(model.value().tag, 0);
  EXPECT_EQ(model.value().package, "");
}

TEST(CheckVersionModelTest, AnswersThatAreNotAnObjectOrHaveWrongTypesFail) {
  // Beyond broken JSON and wrong root types, the list holds numbers that do not fit. 4294967296 is
  // 2^32, too large for a 32-bit tag, and 1e999 exceeds a double. That last one fails the answer
  // even under "x", a name the model otherwise ignores.
  for (const char* text : {"", "<html><body>502 Bad Gateway</body></html>", "[1,2]", "\"ok\"", "42", "null", "{\"code\":0",
                           R"({"code":"0"})", R"({"tag":1.5})", R"({"tag":4294967296})", R"({"resource":3})", R"({"code":0,"x":1e999})",
                           R"({"tag":-1e400,"resource":"http://res"})"}) {
    auto model = CheckVersionModel::FromJson(text);
    EXPECT_FALSE(model) << text;
    if (!model) {
      EXPECT_NE(model.error().find("the version-check answer"), std::string::npos) << model.error();
    }
  }
}

TEST(CheckVersionModelTest, AnAnswerLackingWhatTheStartUpNeedsSaysWhat) {
  struct Case {
    const char* text;
    const char* lacking;
  };
  // What is lacking depends on update. With update 1 just the package matters, so a missing tag
  // and resource are fine; without it the tag and the resource are needed and the package is not.
  // A tag of 0 counts as present although a missing tag also reads as 0, so presence is judged
  // apart from the value. An empty resource counts as missing.
  const Case cases[] = {
      {R"({"code":0,"tag":2,"resource":"http://res"})", ""},
      {R"({"tag":0,"resource":"http://res"})", ""},
      {"{}", R"(no "tag" (the resource version), no "resource" (the download server))"},
      {R"({"code":0})", R"(no "tag" (the resource version), no "resource" (the download server))"},
      {R"({"code":0,"tag":null,"resource":"http://res"})", R"(no "tag" (the resource version))"},
      {R"({"code":0,"tag":2,"resource":""})", R"(no "resource" (the download server))"},
      {R"({"code":0,"update":1,"package":"https://dl/app.apk"})", ""},
      {R"({"code":0,"update":1,"tag":2,"resource":"http://res"})", R"(no "package" (the new app's address))"},
  };
  for (const Case& c : cases) {
    auto model = CheckVersionModel::FromJson(c.text);
    ASSERT_TRUE(model) << c.text << ": " << model.error();
    EXPECT_EQ(model.value().WhatTheStartUpLacks(), c.lacking) << c.text;
  }
}

}  // namespace
