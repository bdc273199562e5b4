// Every parser of server and disk data turns whatever it is given into a value or an error text
// of bounded size: oversized numbers, long unterminated tokens, broken UTF-8, deep nesting.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/bundle/bundle_index.h"
#include "platform/bundle/bundle_manifest.h"
#include "platform/templates/template_instantiator.h"
#include "resources/records/BundleInfo.h"
#include "resources/records/ProfileConfig.h"
#include "resources/records/ProjectBuildInfo.h"
#include "startup/CheckVersionModel.h"

namespace OrvoABManager {
namespace {

// Crosses a table of parsers with a table of malformed inputs and requires an error text each
// time, with no exception and no long quotation. Parsers wraps calls with different result types
// into one signature, text in and error out, so a single loop can drive them. The later tests pin
// particular messages: the nesting limit, a number overflow and the cut of a quoted value.
struct Parser {
  const char* name;
  std::function<std::string(const std::string&)> errorOf;  // empty: parsed
};

// Drops the parsed value, so results of different types fit one signature. ParseTreeJson carries
// its error as a member instead, and its table entry reads that directly.
template <class Parsed>
std::string ErrorOf(const tilehaven::Result<Parsed>& result) {
  return result ? std::string() : result.error();
}

std::vector<Parser> Parsers() {
  return {
      {"description", [](const std::string& text) { return ErrorOf(ProjectBuildInfo::FromJson(text, "project_build_info.json")); }},
      {"bundle info", [](const std::string& text) { return ErrorOf(BundleInfo::FromJson(text, "bundle")); }},
      {"profiles", [](const std::string& text) { return ErrorOf(ProfileConfig::FromJson(text, "profile_setting.json")); }},
      {"bundle index", [](const std::string& text) { return ErrorOf(tilehaven::BundleIndex::FromJson(text, "hall_lua.ab")); }},
      {"bundle manifest", [](const std::string& text) { return ErrorOf(tilehaven::BundleManifest::FromJson(text, "manifest")); }},
      {"account answer", [](const std::string& text) { return ErrorOf(CheckVersionModel::FromJson(text)); }},
      {"template tree", [](const std::string& text) { return tilehaven::ParseTreeJson(text, "hall_ui.ab:Hall").error; }},
  };
}

// 1e999 and 1e400 lie beyond the range of a double, whose largest value is about 1.8e308. The last
// input passes its length of 7 explicitly, because a constructor taking only the pointer would
// stop at the zero byte.
std::vector<std::string> HostileInputs() {
  // 1048576 characters and no closing quote, so an error that quoted the whole token would be over
  // a megabyte long.
  std::string longToken = "{\"version\": \"" + std::string(1 << 20, 'v');
  return {
      R"({"code":0,"x":1e999})",
      R"({"version":"1","bundleInfos":[{"bundleName":"a.ab","bundleSize":1e999}]})",
      R"({"format":1,"bundle":"a","assets":[{"name":"a","kind":"text","entry":"a","size":-1e999}]})",
      R"({"bundles":[{"name":"a.ab","dependencies":[]}],"x":[1e400]})",
      R"({"profiles":[{"name":"Default","updateModel":1e999}]})",
      longToken,
      std::string(1 << 20, '['),
      "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
      "{\"version\": \"\xff\xfe\"}",
      std::string("{\"a\":\0}", 7),
  };
}

TEST(HostileDataParsers, EveryFailureIsAnErrorValueThatQuotesLittle) {
  // Each parser sees each input, including those shaped for another parser, so a refusal may not
  // depend on the fields a parser knows.
  for (const Parser& parser : Parsers()) {
    for (const std::string& input : HostileInputs()) {
      std::string error;
      ASSERT_NO_THROW(error = parser.errorOf(input)) << parser.name << " on " << input.substr(0, 80);
      EXPECT_FALSE(error.empty()) << parser.name << " took " << input.substr(0, 80);
      EXPECT_LT(error.size(), 600u) << parser.name << ": " << error.substr(0, 600);
    }
  }
}

TEST(HostileDataParsers, DeepNestingIsRefusedBeforeAnythingWalksIt) {
  // 600 levels exceed the limit of 512, while the 500 below stay under it.
  std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_EQ(tilehaven::ParseTreeJson(deep, "hall_ui.ab:Hall").error, "hall_ui.ab:Hall: arrays and objects nest deeper than 512 levels");
  std::string fine = std::string(500, '[') + std::string(500, ']');
  EXPECT_EQ(tilehaven::ParseTreeJson("\"[[[[\"", "text").error, "") << "brackets inside a text do not count";
  EXPECT_EQ(tilehaven::ParseTreeJson(fine, "fine").error, "");
}

TEST(HostileDataParsers, AnOversizedNumberIsNamedWithItsSource) {
  EXPECT_EQ(ErrorOf(CheckVersionModel::FromJson(R"({"code":0,"x":1e999})")), "the version-check answer: number overflow parsing '1e999'");
}

TEST(HostileDataParsers, AQuotedValueIsCutAfterTwoHundredCharacters) {
  // 300 + 2 gives the 302 bytes the message reports, of which the first 200 are quoted.
  std::string suffix = std::string(300, 's') + "/x";
  std::string error = ErrorOf(ProjectBuildInfo::FromJson(R"({"suffix": ")" + suffix + "\"}", "d.json"));
  EXPECT_NE(error.find("\"" + std::string(200, 's') + "... (302 bytes in all)\""), std::string::npos) << error;
}

}  // namespace
}  // namespace OrvoABManager
