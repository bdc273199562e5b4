// The script loader: require and DoFile read scripts from the loader only.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua_fixture.h"
#include "lua_host/binding/lua_error.h"

namespace tilehaven {
namespace {

// Serves scripts from memory and notes each requested name before looking it up, so failed
// requests are recorded too.
class MapLoader : public lua::LuaScriptLoader {
 public:
  explicit MapLoader(std::map<std::string, std::string> scripts) : scripts_(std::move(scripts)) {}
  std::vector<std::uint8_t> ReadFile(const std::string& fileName) override {
    asked.push_back(fileName);
    auto at = scripts_.find(fileName);
    // Thrown as a C++ exception; a require in a script sees the same text as a Lua error.
    if (at == scripts_.end()) throw std::runtime_error("fileName:" + fileName + " projectName:test assetName:" + fileName);
    return std::vector<std::uint8_t>(at->second.begin(), at->second.end());
  }
  std::vector<std::string> asked;

 private:
  std::map<std::string, std::string> scripts_;
};

class ScriptLoaderTest : public test::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    auto owned = std::make_unique<MapLoader>(std::map<std::string, std::string>{
        {"Main.lua", "main = require('hall.ui.Lobby').title"},
        {"hall/ui/Lobby", "return { title = 'lobby' }"},
        {"broken", "return {"},
    });
    // The state takes over the loader, so this plain pointer is good only while the state keeps
    // it.
    loader = owned.get();
    lua->SetScriptLoader(std::move(owned));
  }
  MapLoader* loader = nullptr;
};

TEST_F(ScriptLoaderTest, RequireAsksTheLoaderWithSlashesAndCachesTheModule) {
  lua->DoFile("Main.lua");
  EXPECT_EQ(lua->Get<std::string>("main"), "lobby");
  Run("again = require('hall.ui.Lobby')");
  // DoFile passes its name on unchanged, while require turns dots into slashes. The second require
  // adds no entry because the module is already cached.
  EXPECT_EQ(loader->asked, (std::vector<std::string>{"Main.lua", "hall/ui/Lobby"}));
}

// Three sources of failure and one bypass: a name the loader lacks, a script that does not
// compile, a missing file run from C++, and a preloaded module.
TEST_F(ScriptLoaderTest, AMissingOrBrokenScriptIsALuaErrorInTheRequiringScript) {
  EXPECT_EQ(ErrorOf("require('no.such')"), "fileName:no/such projectName:test assetName:no/such");
  // pcall returns false and the message, so select(2, ...) picks the message. The chunk is named
  // after the module, hence 'broken:1'.
  EXPECT_EQ(Eval<std::string>("select(2, pcall(require, 'broken'))"), "broken:1: unexpected symbol near '<eof>'");
  EXPECT_THROW(lua->DoFile("Missing.lua"), std::runtime_error);
  // The loader has no 'pre' and would throw if asked, so success proves that package.preload is
  // consulted first.
  Run("package.preload['pre'] = function() return 'preloaded' end; pre = require('pre')");
  EXPECT_EQ(lua->Get<std::string>("pre"), "preloaded") << "preloads still come first";
}

// Uses a bare state without the fixture, since no loader may be set. require then fails with its
// own message instead of searching the disk.
TEST(ScriptLoaderWithoutLoader, NothingIsReadFromLooseFiles) {
  lua::LuaState lua;
  lua.DoString("local ok, e = pcall(require, 'string_not_a_module'); message = e");
  EXPECT_EQ(lua.Get<std::string>("message"), "require 'string_not_a_module': no script loader is set for this Lua state");
}

}  // namespace
}  // namespace tilehaven
