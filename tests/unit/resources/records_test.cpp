// Profile, ProfileConfig, BundleInfo and ProjectBuildInfo: defaults, JSON mapping, parse errors.
#include <gtest/gtest.h>

#include <string>

#include "resources/records/BundleInfo.h"
#include "resources/records/Profile.h"
#include "resources/records/ProfileConfig.h"
#include "resources/records/ProjectBuildInfo.h"

namespace OrvoABManager {
namespace {

// Checks how profiles, bundle entries and project build descriptions are read from JSON and
// written back, and how bundle names are formed. FromJson() takes the text and a source name that
// serves only to label errors, and returns a Result that must be ok() before its value is used.
// Absent keys leave the defaults in place, whereas a known key of the wrong type fails the whole
// parse with a message naming the source and the key. Round trips through ToJson() compare whole
// records with ==.
TEST(Profile, DefaultsOfAnObjectWithOnlyAName) {
  tilehaven::Result<Profile> profile = Profile::FromJson(R"({"name": "Default"})", "profile_setting.json");
  ASSERT_TRUE(profile.ok()) << profile.error();
  EXPECT_EQ(profile.value().name, "Default");
  EXPECT_EQ(profile.value().url, "");
  EXPECT_EQ(profile.value().updateModel, UpdateMode::LOCAL);
  EXPECT_EQ(profile.value().loadMode, LoadMode::Assets);
  EXPECT_TRUE(profile.value().useDefaultGetProjectVersion);
  EXPECT_EQ(profile.value().ProjectName, "");
  EXPECT_EQ(profile.value().GroupName, "Default");
  // The one-argument constructor must agree with the parser on each default; otherwise a profile
  // made in code would differ from the same one read from a file.
  EXPECT_EQ(profile.value(), Profile("Default"));
  EXPECT_EQ(Profile(), Profile("Default"));
}

TEST(Profile, ReadsEveryFieldAndIgnoresUnknownKeysAndNulls) {
  // "url2" holds a number and "somethingElse" a nested array; neither is a known key, so their
  // types are not checked.
  const char* text = R"({"name": "hall", "url": "http://127.0.0.1:8080/res", "updateModel": 0, "loadMode": 0,
    "useDefaultGetProjectVersion": false, "ProjectName": "Hall", "GroupName": "games",
    "somethingElse": [1, 2, {"x": null}], "url2": 5})";
  tilehaven::Result<Profile> profile = Profile::FromJson(text, "p.json");
  ASSERT_TRUE(profile.ok()) << profile.error();
  EXPECT_EQ(profile.value().name, "hall");
  EXPECT_EQ(profile.value().url, "http://127.0.0.1:8080/res");
  EXPECT_EQ(profile.value().updateModel, UpdateMode::UPDATE);
  EXPECT_EQ(profile.value().loadMode, LoadMode::AssetBundle);
  EXPECT_FALSE(profile.value().useDefaultGetProjectVersion);
  EXPECT_EQ(profile.value().ProjectName, "Hall");
  EXPECT_EQ(profile.value().GroupName, "games");

  // A null counts as an absent key and not as a wrong type, so the result equals a default
  // profile.
  tilehaven::Result<Profile> nulls = Profile::FromJson(R"({"GroupName": null, "updateModel": null})", "p.json");
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  EXPECT_EQ(nulls.value(), Profile());
}

TEST(Profile, KeysAreCaseSensitive) {
  // Spelled with another case, both keys are unknown and are skipped without an error, which
  // leaves only defaults.
  tilehaven::Result<Profile> profile = Profile::FromJson(R"({"Name": "x", "projectName": "y"})", "p.json");
  ASSERT_TRUE(profile.ok());
  EXPECT_EQ(profile.value(), Profile());
}

TEST(Profile, EnumerationsKeepAny32BitValue) {
  // Neither 7 nor -3 is refused or replaced by a default. ToString() gives such a value as its
  // number, so code that switches on these enumerations has to cope with values outside the named
  // ones.
  tilehaven::Result<Profile> profile = Profile::FromJson(R"({"updateModel": 7, "loadMode": -3})", "p.json");
  ASSERT_TRUE(profile.ok()) << profile.error();
  EXPECT_EQ(static_cast<int>(profile.value().updateModel), 7);
  EXPECT_EQ(ToString(profile.value().updateModel), "7");
  EXPECT_EQ(static_cast<int>(profile.value().loadMode), -3);
}

TEST(Profile, JsonRoundTripKeepsEveryField) {
  // Each field is set to something other than its default, so one that ToJson() or FromJson() left
  // out would show up as a difference.
  Profile profile("hall");
  profile.url = "http://127.0.0.1/资源";
  profile.updateModel = UpdateMode::UPDATE;
  profile.loadMode = LoadMode::AssetBundle;
  profile.useDefaultGetProjectVersion = false;
  profile.ProjectName = "Hall";
  profile.GroupName = "g";
  tilehaven::Result<Profile> back = Profile::FromJson(profile.ToJson(), "written");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), profile);
}

// A row pairs a faulty document with a fragment of its message. The fragment is searched for, so a
// row may leave out the source name and the tail.
struct BadInput {
  const char* text;
  const char* expected;  // a part of the error
};

TEST(ProjectBuildInfo, ParseErrorsNameTheFileAndTheKey) {
  // Syntax errors point at the place where parsing stopped: the second row has 15 characters, so
  // its missing brace is reported at column 16. Type errors give the path to the value instead,
  // with indexes counted from 0. 9223372036854775808 is one more than a signed 64-bit integer can
  // hold. The suffix becomes part of bundle file names, so neither kind of slash may appear in it.
  const BadInput table[] = {
      BadInput{"", "line 1, column 1: syntax error"},
      BadInput{"{\"version\": \"1\"", "line 1, column 16: syntax error"},
      BadInput{"[1, 2]", "top level should be an object, found an array"},
      BadInput{"\"text\"", "top level should be an object"},
      BadInput{R"({"version": 3})", "\"version\" should be text, found an integer"},
      BadInput{R"({"projectName": true})", "\"projectName\" should be text, found a boolean"},
      BadInput{R"({"dependenceProject": "Hall"})", "\"dependenceProject\" should be an array, found text"},
      BadInput{R"({"dependenceProject": ["a", 1]})", "\"dependenceProject[1]\" should be text"},
      BadInput{R"({"bundleInfos": {}})", "\"bundleInfos\" should be an array, found an object"},
      BadInput{R"({"bundleInfos": [{"bundleName": "a"}, 5]})", "\"bundleInfos[1]\" should be an object"},
      BadInput{R"({"bundleInfos": [{}, {"bundleSize": "12"}]})", "\"bundleInfos[1].bundleSize\" should be an integer, found text"},
      BadInput{R"({"bundleInfos": [{"bundleSize": 1.5}]})",
               "\"bundleInfos[0].bundleSize\" should be an integer, found a number with a fraction"},
      BadInput{R"({"bundleInfos": [{"bundleSize": 9223372036854775808}]})", "should be a 64-bit integer"},
      BadInput{R"({"bundleInfos": [{"bundleSize": -1}]})", "\"bundleInfos[0].bundleSize\" must not be negative"},
      BadInput{R"({"bundleInfos": [{"md5": ["x"]}]})", "\"bundleInfos[0].md5\" should be text, found an array"},
      BadInput{R"({"suffix": "/../../x"})", "\"suffix\" must not contain a path separator, found \"/../../x\""},
      BadInput{R"({"suffix": ".ab\\x"})", "\"suffix\" must not contain a path separator"}};
  for (const BadInput& input : table) {
    tilehaven::Result<ProjectBuildInfo> info = ProjectBuildInfo::FromJson(input.text, "server/project_build_info.json");
    // Ends the test at the first document that parses, because the checks below read error().
    ASSERT_FALSE(info.ok()) << input.text;
    EXPECT_EQ(info.error().rfind("server/project_build_info.json: ", 0), 0u) << info.error();
    EXPECT_NE(info.error().find(input.expected), std::string::npos) << info.error();
  }
}

TEST(ProfileConfigErrors, NameTheProfileIndexAndKey) {
  // The first profile is sound, so the index 1 in the message shows that the position of the
  // failing entry is reported.
  tilehaven::Result<ProfileConfig> config =
      ProfileConfig::FromJson(R"({"profiles": [{"name": "Default"}, {"updateModel": "0"}]})", "profile_setting.json");
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error(), "profile_setting.json: \"profiles[1].updateModel\" should be an integer, found text");

  // 4294967296 is 2 to the power of 32. It fits in 64 bits, but cut down to 32 it would become 0,
  // which is LoadMode::AssetBundle; the range check prevents that silent change.
  tilehaven::Result<ProfileConfig> tooWide = ProfileConfig::FromJson(R"({"profiles": [{"loadMode": 4294967296}]})", "s");
  ASSERT_FALSE(tooWide.ok());
  EXPECT_NE(tooWide.error().find("should be a 32-bit integer"), std::string::npos) << tooWide.error();

  // Numbers are not converted to booleans, so 1 does not stand for true.
  tilehaven::Result<ProfileConfig> flag = ProfileConfig::FromJson(R"({"profiles": [{"useDefaultGetProjectVersion": 1}]})", "s");
  ASSERT_FALSE(flag.ok());
  EXPECT_NE(flag.error().find("should be true or false, found an integer"), std::string::npos) << flag.error();
}

TEST(ProfileConfig, KeepsFileOrderAndMissingListIsEmpty) {
  tilehaven::Result<ProfileConfig> config =
      ProfileConfig::FromJson(R"({"profiles": [{"name": "b"}, {"name": "Default"}, {"name": "a"}]})", "profile_setting.json");
  ASSERT_TRUE(config.ok()) << config.error();
  // Has to hold before the list is indexed below. The names are deliberately unsorted, so sorting
  // them or moving "Default" to the front would be noticed.
  ASSERT_EQ(config.value().profiles.size(), 3u);
  EXPECT_EQ(config.value().profiles[0].name, "b");
  EXPECT_EQ(config.value().profiles[1].name, "Default");
  EXPECT_EQ(config.value().profiles[2].name, "a");
  EXPECT_EQ(config.value().profiles[2].GroupName, "Default");

  tilehaven::Result<ProfileConfig> empty = ProfileConfig::FromJson("{}", "profile_setting.json");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().profiles.empty());

  tilehaven::Result<ProfileConfig> back = ProfileConfig::FromJson(config.value().ToJson(), "written");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), config.value());
}

TEST(ProfileConfig, MissingFileNamesThePath) {
  // A file that cannot be read comes back as a failed Result, so callers handle it in the same way
  // as a parse error.
  tilehaven::Result<ProfileConfig> config = ProfileConfig::FromFile("/nonexistent/profile_setting.json");
  ASSERT_FALSE(config.ok());
  EXPECT_NE(config.error().find("/nonexistent/profile_setting.json"), std::string::npos) << config.error();
}

TEST(BundleInfo, ConstructorOrderAndDefaults) {
  // The order is name, size, digest; the brace lists in SampleInfo() depend on it.
  BundleInfo info("orvogameluaframework_lua.ab", 1234, "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(info.bundleName, "orvogameluaframework_lua.ab");
  EXPECT_EQ(info.bundleSize, 1234);
  EXPECT_EQ(info.md5, "d41d8cd98f00b204e9800998ecf8427e");
  tilehaven::Result<BundleInfo> empty = BundleInfo::FromJson("{}", "x");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value(), BundleInfo());
  // The largest 64-bit value is still accepted; one more is refused in the error table above.
  tilehaven::Result<BundleInfo> big = BundleInfo::FromJson(R"({"bundleSize": 9223372036854775807})", "x");
  ASSERT_TRUE(big.ok()) << big.error();
  EXPECT_EQ(big.value().bundleSize, INT64_MAX);
}

// Fills in each field except the sequence number, which stays at 0 so that the text written from
// this record has no such key. The second bundle name carries no suffix.
ProjectBuildInfo SampleInfo() {
  ProjectBuildInfo info;
  info.projectName = "Hall";
  info.displayName = "大厅";
  info.dependenceProject = {"OrvoGameLuaFramework"};
  info.bundleInfos = {{"hall_lua.ab", 10, "900150983cd24fb0d6963f7d28e17f72"}, {"Android", 3, "d41d8cd98f00b204e9800998ecf8427e"}};
  info.suffix = ".ab";
  info.version = "1.0.2";
  info.update_message = "新功能";
  info.update_date = "2024-05-01";
  return info;
}

TEST(ProjectBuildInfo, RoundTripAndStableFieldOrder) {
  ProjectBuildInfo info = SampleInfo();
  std::string text = info.ToJson();
  // Writing the same record twice has to give identical text.
  EXPECT_EQ(text, info.ToJson());
  const char* keys[] = {
      "\"projectName\"", "\"displayName\"", "\"dependenceProject\"", "\"bundleInfos\"",    "\"bundleName\"", "\"bundleSize\"",
      "\"md5\"",         "\"suffix\"",      "\"version\"",           "\"update_message\"", "\"update_date\""};
  // Starting from 0 works because the opening brace puts the first key at position 1 or later.
  // Each key is looked up from the start of the text, so for keys inside bundle entries it is the
  // first bundle that counts.
  std::size_t last = 0;
  for (const char* key : keys) {
    std::size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key << " out of order in\n" << text;
    last = at;
  }
  tilehaven::Result<ProjectBuildInfo> back = ProjectBuildInfo::FromJson(text, "written");
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), info);
}

// Older descriptions have no sequence number: they read as 0 and are written back without one.
TEST(ProjectBuildInfo, TheSequenceNumberIsOptionalAndNeverNegative) {
  ProjectBuildInfo info = SampleInfo();
  // Searching for the bare word is enough, since no value in the sample contains it.
  EXPECT_EQ(info.ToJson().find("sequence"), std::string::npos);
  info.sequence = 7;
  std::string text = info.ToJson();
  // The number is written last, straight after the date and before the closing brace, so the
  // fields ahead of it keep their order.
  EXPECT_NE(text.find("\"update_date\": \"2024-05-01\",\n  \"sequence\": 7\n}"), std::string::npos) << text;
  EXPECT_EQ(ProjectBuildInfo::FromJson(text, "x").value().sequence, 7);
  tilehaven::Result<ProjectBuildInfo> negative = ProjectBuildInfo::FromJson(R"({"sequence": -1})", "x");
  ASSERT_FALSE(negative.ok());
  EXPECT_NE(negative.error().find("must not be negative, found -1"), std::string::npos) << negative.error();
}

TEST(ProjectBuildInfo, MissingKeysKeepDefaults) {
  // The unknown "extra" object is skipped, and comparing whole records shows that nothing but the
  // version moved away from its default.
  tilehaven::Result<ProjectBuildInfo> info = ProjectBuildInfo::FromJson(R"({"version": "2", "extra": {"a": 1}})", "x");
  ASSERT_TRUE(info.ok()) << info.error();
  ProjectBuildInfo expected;
  expected.version = "2";
  EXPECT_EQ(info.value(), expected);
}

}  // namespace
}  // namespace OrvoABManager

#include "resources/bundle_naming.h"

namespace OrvoABManager {
namespace {

// An id joins project and group with an underscore and lowers ASCII letters, while "大厅" stays as
// it is. The suffix is appended unchanged, so an empty one leaves the bare id, and removing an
// extension from a name without a dot returns that name.
TEST(BundleNaming, IdsAndFileNames) {
  EXPECT_EQ(BundleId("OrvoGameLuaFramework", "lua"), "orvogameluaframework_lua");
  EXPECT_EQ(BundleFileName(BundleId("OrvoGameLuaFramework", "lua"), ".ab"), "orvogameluaframework_lua.ab");
  EXPECT_EQ(BundleFileName(BundleId("OrvoGameLuaFramework", "lua"), ""), "orvogameluaframework_lua");
  EXPECT_EQ(BundleId("大厅", "UI"), "大厅_ui");
  EXPECT_EQ(WithoutLastExtension("orvogameluaframework_lua.ab"), "orvogameluaframework_lua");
  EXPECT_EQ(WithoutLastExtension("Android"), "Android");
}

}  // namespace
}  // namespace OrvoABManager
