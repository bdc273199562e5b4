// `tilehaven lua-api`: the registered surface as text and as JSON, straight from the registry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "support/shell_command.h"
#include "support/test_paths.h"

namespace tilehaven::test {
namespace {

// Runs the lua-api command of the built program through the shell and checks both forms of what it
// prints. The JSON test parses the output once, finds classes by luaName and members by name, and
// compares single fields or whole objects through references into that one document. The text test
// runs the command without --json and looks for exact lines, so indentation and line ends count
// there too.
std::string Tilehaven(const std::string& arguments) {
  return RunShell(Quote((BinaryDir() / "apps" / "tilehaven").string()) + " " + arguments);
}

// Returns a reference into the surface, so that document must outlive the result. An unknown name
// throws, which fails the test with the name in the message.
const nlohmann::json& ClassNamed(const nlohmann::json& surface, const std::string& name) {
  for (const nlohmann::json& cls : surface["classes"]) {
    if (cls["luaName"] == name) return cls;
  }
  throw std::runtime_error("no class " + name);
}

// Searches within one class only, so equal member names in other classes cannot be mistaken for
// each other.
const nlohmann::json& MemberNamed(const nlohmann::json& cls, const std::string& name) {
  for (const nlohmann::json& member : cls["members"]) {
    if (member["name"] == name) return member;
  }
  throw std::runtime_error("no member " + name);
}

TEST(LuaApiCommandTest, TheJsonListsClassesWithKindsMembersArgumentsDefaultsAndAccess) {
  nlohmann::json surface = nlohmann::json::parse(Tilehaven("lua-api --json"));
  EXPECT_EQ(surface["format"], 1);

  const nlohmann::json& scenes = ClassNamed(surface, "Engine.SceneManagement.SceneManager");
  const nlohmann::json& load = MemberNamed(scenes, "LoadScene");
  EXPECT_EQ(load["kind"], "static function");
  EXPECT_EQ(load["forms"][0]["parameters"][0], (nlohmann::json{{"type", "string"}}));
  // Whole objects are compared, so an extra or absent key fails as well as a wrong value; the
  // first parameter must therefore carry no default.
  EXPECT_EQ(load["forms"][0]["parameters"][1],
            (nlohmann::json{{"type", "Engine.SceneManagement.LoadSceneMode"}, {"default", "Engine.SceneManagement.LoadSceneMode.Single"}}));

  const nlohmann::json& config = ClassNamed(surface, "AppConfig");
  EXPECT_EQ(MemberNamed(config, "deviceId"),
            (nlohmann::json{{"name", "deviceId"}, {"kind", "static property"}, {"type", "string"}, {"access", "r"}}));
  EXPECT_EQ(MemberNamed(config, "game_id")["value"], "2");

  const nlohmann::json& record = ClassNamed(surface, "OrvoABManager.CustomAsyncOperation_OrvoABManager_LoadAssetRequest");
  EXPECT_EQ(record["fullName"], "OrvoABManager.CustomAsyncOperation<OrvoABManager.LoadAssetRequest>");
  EXPECT_EQ(MemberNamed(record, "completed")["type"], "function(OrvoABManager.LoadAssetRequest)");
  EXPECT_EQ(ClassNamed(surface, "OrvoABManager.LoadAssetRequest")["base"], record["fullName"]);
  EXPECT_EQ(ClassNamed(surface, "UpdateManager")["kind"], "component");
  EXPECT_EQ(ClassNamed(surface, "UpdateManager")["addable"], true);
  EXPECT_EQ(MemberNamed(ClassNamed(surface, "OrvoABManager.UpdateType"), "Error")["value"], "6");
}

TEST(LuaApiCommandTest, TheTextFormShowsOneSignatureALine) {
  std::string text = Tilehaven("lua-api");
  // The class line and its constructor are matched as one string, which proves that the member
  // directly follows its class.
  EXPECT_NE(text.find("class Engine.SceneObject\n  New(string): Engine.SceneObject\n"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("  static UnLoadAllAssetBundles(string, boolean = true)\n"), std::string::npos);
  EXPECT_NE(text.find("  constant game_id = 2\n"), std::string::npos);
}

}  // namespace
}  // namespace tilehaven::test
