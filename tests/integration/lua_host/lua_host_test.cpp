// The Lua host end to end: attach order, script lookup, prints, failures and teardown, with
// projects packed by tilehaven-pack and the host's real Lua state.
#include <gtest/gtest.h>

#include <regex>

#include "lua_host/LuaBundleLoader.h"
#include "lua_host/UpdateManager.h"
#include "lua_host/binding/frame_pump.h"
#include "lua_host/binding/lua_value.h"
#include "lua_host_fixture.h"
#include "platform/scene_manager.h"
#include "platform/services/console_log.h"

namespace OrvoGameLuaFramework {
namespace {

using test::LuaHostTest;

// Checks the start-up order from inside Lua. The table before is filled while the entry script
// loads, so it shows what the host had ready by then; the functions defined inside Main show which
// hooks were looked up before Main ran and which after.
TEST_F(LuaHostTest, AttachOpensEverythingBeforeTheEntryScriptAndIsReadyOnlyAfterMain) {
  PackFramework({{"Main.lua", R"(
    before = {
      cjson = package.loaded['cjson'] ~= nil and package.loaded['cjson.safe'] ~= nil,
      preloads = package.preload['pb.slice'] ~= nil and package.preload['socket.core'] ~= nil and package.preload['mime.core'] ~= nil,
      lpeg = lpeg ~= nil and struct ~= nil,
      prints = type(printError) == 'function' and type(printWarning) == 'function',
      bound = OrvoABManager.AssetBundleManager ~= nil and UpdateManager ~= nil and type(StartCoroutine) == 'function',
    }
    function Main()
      Engine.Debug.Log('in Main')
      function OnLevelWasLoaded(index) loadedTooLate = index end  -- looked up before Main: never called
      function OnLevelUnLoaded(name) unloaded = (unloaded or '') .. name .. ';' end
      Engine.SceneManagement.SceneManager.LoadScene('Second')     -- unloads First before the host listens
    end
  )"}});
  engine->scenes().RegisterScene("First", [] {});
  engine->scenes().RegisterScene("Second", [] {});
  // Loaded before the host exists, so that the scene change inside Main has a scene to unload.
  engine->scenes().LoadScene("First");
  std::vector<bool> readyInMain;
  // Main's log call runs this in the middle of Main, which is the moment at which the host must
  // still report that it is not ready. Collecting into a vector also shows that the line was
  // logged exactly once.
  tilehaven::ConsoleLog::Subscribe([&](const std::string& condition, const std::string&, tilehaven::LogType) {
    if (condition == "in Main") readyInMain.push_back(LuaBundleClient::current()->IsInitFinished());
  });

  LuaBundleClient& host = Attach();
  ASSERT_EQ(host.attachError(), "");
  EXPECT_TRUE(host.IsInitFinished());
  EXPECT_EQ(readyInMain, std::vector<bool>{false});
  EXPECT_EQ(LuaBundleClient::current(), &host);
  tilehaven::lua::LuaState& lua = Lua(host);
  for (const char* key : {"cjson", "preloads", "lpeg", "prints", "bound"}) {
    EXPECT_TRUE(lua.Evaluate<bool>(std::string("return before.") + key)) << key;
  }
  EXPECT_NE(lua.framePump(), nullptr);
  // The pump lives on the entry object, which Attach names "Game".
  EXPECT_EQ(lua.framePump()->sceneObject().name(), "Game");

  // Unloads Second now that the host listens. First was unloaded during Main, so "First;" must not
  // appear in the collected text.
  engine->scenes().LoadScene("First");
  EXPECT_EQ(lua.Evaluate<std::string>("return unloaded"), "Second;") << "only unloads after Main reach Lua";
  // This load would have set the variable if the function defined inside Main had been picked up.
  EXPECT_TRUE(lua.Evaluate<bool>("return loadedTooLate == nil"));
  EXPECT_NE(LogText().find("OnLevelWasLoaded is not defined"), std::string::npos);
}

TEST_F(LuaHostTest, SceneLoadsReachOnLevelWasLoadedWithTheScene) {
  // Here the function is defined at the top level of the script, so it already exists when the
  // host looks for it, before Main.
  PackFramework({{"Main.lua", "loads = {} function OnLevelWasLoaded(index) loads[#loads + 1] = index end function Main() end"}});
  engine->scenes().RegisterScene("Hall", [] {});
  LuaBundleClient& host = Attach();
  tilehaven::Scene hall = engine->scenes().LoadScene("Hall");
  // An additive load of a scene that is already loaded has to be reported as well, with its own
  // handle, after the first one.
  tilehaven::Scene again = engine->scenes().LoadScene("Hall", tilehaven::LoadSceneMode::Additive);
  EXPECT_EQ(Lua(host).Evaluate<std::vector<int>>("return loads"), (std::vector<int>{hall.handle, again.handle}));
  EXPECT_TRUE(host.IsInitFinished());
}

TEST_F(LuaHostTest, ScriptNamesNameTheProjectAndTheAssetOfItsFlatLuaBundle) {
  // The part before the first colon names the project, and without a colon it is the framework.
  // Dots in a required name become slashes and only the last name picks the script. A second colon
  // ends the asset, so 'x:y:z' means y in project x.
  PackFramework({
      {"Main.lua", R"(
        abc = require('a.b.c')
        room = require('hall:games.mahjong.Room')
        xyz = require('x:y:z')
        local ok, message = pcall(require, 'no.such')
        missing = message
        function Main() end
      )"},
      {"a/b/c.lua", "return 'framework c'"},
  });
  Pack("hall", {{"lua/games/mahjong/Room.lua", "return 'hall Room'"}});
  Pack("x", {{"lua/y.lua", "return 'x y'"}});
  LuaBundleClient& host = Attach();
  ASSERT_EQ(host.attachError(), "");
  tilehaven::lua::LuaState& lua = Lua(host);
  EXPECT_EQ(lua.Get<std::string>("abc"), "framework c");
  EXPECT_EQ(lua.Get<std::string>("room"), "hall Room");
  EXPECT_EQ(lua.Get<std::string>("xyz"), "x y");
  // Strips the position that Lua puts before an error message, up to the first colon and blank, so
  // only the loader's own text is compared. The name appears there with its dot already turned
  // into a slash.
  EXPECT_EQ(std::regex_replace(lua.Get<std::string>("missing"), std::regex("^[^ ]*: "), ""),
            "fileName:no/such projectName:OrvoGameLuaFramework assetName:such");

  // Script names as the loader receives them (the entry script, DoFile): the path's last name.
  lua.DoFile("hall:games/mahjong/Room.lua");
  // The loader keeps the project and asset of its last lookup, so they are read here, before the
  // ReadFile calls below look up others.
  auto* loader = dynamic_cast<LuaBundleLoader*>(lua.scriptLoader());
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->projectName, "hall");
  EXPECT_EQ(loader->assetName, "Room");
  EXPECT_EQ(loader->ReadFile("x:y:z"), loader->ReadFile("x:y"));
  // Both names end in c, so both give the framework's only script of that name.
  EXPECT_EQ(loader->ReadFile("ui/deep/c.lua"), loader->ReadFile("a/b/c")) << "directories do not count";
  // Caught by hand because the whole message is compared, not just the type; a call that does not
  // throw is reported as a failure.
  try {
    loader->ReadFile("hall:lua/Lobby.lua");
    ADD_FAILURE() << "no Lobby in hall";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "fileName:hall:lua/Lobby.lua projectName:hall assetName:Lobby");
  }
}

// Tests the splitting alone, without packing a project or starting a host.
TEST(ScriptNames, SplitIntoProjectAndAsset) {
  struct Case {
    const char* name;
    const char* project;
    const char* asset;
  };
  // Only a final .lua is dropped, so Name.min.lua gives Name.min, and the dot in the folder v1.2
  // does not matter. An empty part before the colon stays empty: the default project applies only
  // when there is no colon at all.
  for (const Case& c :
       {Case{"Main.lua", "OrvoGameLuaFramework", "Main"}, Case{"a/b/c", "OrvoGameLuaFramework", "c"},
        Case{"hall:games/mahjong/Room.lua", "hall", "Room"}, Case{"x:y:z", "x", "y"}, Case{"hall:ui/Lobby", "hall", "Lobby"},
        Case{"v1.2/Name.min.lua", "OrvoGameLuaFramework", "Name.min"}, Case{":Main", "", "Main"}}) {
    ScriptAddress address = ParseScriptName(c.name);
    EXPECT_EQ(address.projectName, c.project) << c.name;
    EXPECT_EQ(address.assetName, c.asset) << c.name;
  }
}

TEST_F(LuaHostTest, PrintErrorAndPrintWarningJoinTheirArgumentsIntoOneRecord) {
  // The calls cover the joining rules: nil and booleans are written out, no arguments give an
  // empty record, placeholders in an argument stay as they are, and tables and functions appear as
  // their address.
  PackFramework({{"Main.lua", R"(
    function Main()
      printError('a', nil, true, 3)
      printWarning()
      printError(1.5, 1e100, false, 'x{0}y')
      t = {}
      printWarning(t)
      printError(print)
      printWarning('one {0} string\0with a zero byte')
    end
  )"}});
  LuaBundleClient& host = Attach();
  ASSERT_EQ(host.attachError(), "");
  // gsub returns the text and a count; the outer parentheses keep only the text. What remains is
  // the address in hexadecimal, as Lua's own tostring prints it.
  std::string table = Lua(host).Evaluate<std::string>("return (tostring(t):gsub('^table: 0x', ''))");
  std::string address = std::to_string(std::stoull(table, nullptr, 16));
  std::string upper;
  // The log writes the address in capitals and without leading zeros, so Lua's form is brought
  // into that shape before the comparison.
  for (char c : table) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper.erase(0, upper.find_first_not_of('0'));
  std::string log = LogText();
  // Arguments are separated by four blanks and each record ends with two line feeds. The empty
  // printWarning() therefore leaves four in a row between the first and third records.
  EXPECT_NE(log.find("a    nil    true    3\n\n\n\n1.5    1e+100    false    x{0}y\n\ntable:0x" + upper + "\n\nfunction:0x"),
            std::string::npos)
      << log;
  // A single string is written as it is: no placeholders filled, every byte kept.
  EXPECT_NE(log.find("\n\none {0} string" + std::string(1, '\0') + "with a zero byte\n\n"), std::string::npos) << log;
}

TEST_F(LuaHostTest, ALuaErrorInMainLeavesTheHostNotReadyWithTheTracebackInTheLog) {
  PackFramework({{"Main.lua", "local function deep() error('no hall today') end\nfunction Main()\n  deep()\nend"}});
  LuaBundleClient& host = Attach();
  EXPECT_FALSE(host.IsInitFinished());
  EXPECT_NE(host.attachError().find("Main.lua:1: no hall today"), std::string::npos) << host.attachError();
  EXPECT_NE(host.attachError().find("stack traceback:"), std::string::npos);
  EXPECT_NE(host.attachError().find("Main.lua:3:"), std::string::npos) << host.attachError();
  std::string log = LogText();
  EXPECT_NE(log.find("Main.lua:1: no hall today"), std::string::npos) << log;
  EXPECT_NE(log.find("stack traceback:"), std::string::npos) << log;
  // Later frames must not retry Main or mark the host as ready.
  Frames(3);
  EXPECT_FALSE(host.IsInitFinished());
}

TEST_F(LuaHostTest, AMissingEntryScriptOrMainStopsAttach) {
  // The framework project and its bundle exist, so what fails is the lookup of the script inside
  // the bundle, not the project.
  PackFramework({{"Other.lua", "function Main() end"}});
  LuaBundleClient& host = Attach();
  EXPECT_FALSE(host.IsInitFinished());
  // Compared in full: a missing script gives the loader's message alone, without a traceback.
  EXPECT_EQ(host.attachError(), "fileName:Main.lua projectName:OrvoGameLuaFramework assetName:Main");
  EXPECT_NE(LogText().find("fileName:Main.lua projectName:OrvoGameLuaFramework assetName:Main"), std::string::npos);
}

TEST_F(LuaHostTest, AnEntryScriptWithoutMainStopsAttach) {
  // The script loads and runs without an error, so the failure comes from the later search for
  // Main and has its own message.
  PackFramework({{"Main.lua", "x = 1"}});
  LuaBundleClient& host = Attach();
  EXPECT_FALSE(host.IsInitFinished());
  EXPECT_NE(host.attachError().find("Main is not defined"), std::string::npos) << host.attachError();
}

TEST_F(LuaHostTest, TeardownCallsOnApplicationQuitOnceAndDisposesTheState) {
  PackFramework({{"Main.lua", "function Main() end function OnApplicationQuit() printWarning('quitting') end"}});
  LuaBundleClient& host = Attach();
  ASSERT_TRUE(host.IsInitFinished());
  // The reference to the host is no longer valid after the shutdown, so the check afterwards goes
  // through a handle, which can tell that its object is gone.
  tilehaven::Handle<LuaBundleClient> handle = host.handle<LuaBundleClient>();
  // Called here so that the log can be read afterwards. The fixture's TearDown calls it again, so
  // a second shutdown has to do no harm.
  engine->Shutdown();
  EXPECT_FALSE(handle.alive());
  EXPECT_EQ(LuaBundleClient::current(), nullptr);
  std::string log = LogText();
  EXPECT_NE(log.find("quitting"), std::string::npos);
  // The first and the last match are the same place, so the text occurs once; the line above rules
  // out that both are missing.
  EXPECT_EQ(log.find("quitting"), log.rfind("quitting")) << "quit and destroy tear down once";
}

TEST_F(LuaHostTest, DestroyingTheEntryObjectTearsDownWithoutOnApplicationQuitDefined) {
  PackFramework({{"Main.lua", "function Main() end"}});
  LuaBundleClient& host = Attach();
  tilehaven::Handle<LuaBundleClient> handle = host.handle<LuaBundleClient>();
  tilehaven::Destroy(*entry);
  // Runs a frame before the checks, so the destruction may wait until the frame's end.
  Frames(1);
  EXPECT_FALSE(handle.alive());
  EXPECT_EQ(LuaBundleClient::current(), nullptr);
  // A script without the quit function is normal and must not be recorded as an error.
  EXPECT_TRUE(Exceptions().empty());
}

// Lua that destroys the host's own object: the state it runs in stays usable until it returns.
struct DestroyingCase {
  // Also the suffix of the test's name, so it may hold only letters, digits and underscores.
  const char* where;
  const char* main;  // destroy() destroys the entry object and notes that the code went on
};
// Takes the parameter through the interface alone, because LuaHostTest already brings the test
// base class and TestWithParam would add a second one.
class LuaDestroyingItsHostTest : public LuaHostTest, public ::testing::WithParamInterface<DestroyingCase> {};

TEST_P(LuaDestroyingItsHostTest, TheHostIsTornDownOnceAndTheStateOutlivesTheCall) {
  // After the destruction the script still creates a table and calls a bound function. Both need a
  // live state, so freeing it at once would fail here; the logged length 1 shows that the new
  // table was usable.
  PackFramework({{"Main.lua", std::string(R"(
    function destroy()
      Engine.SceneObject.DestroyImmediate(Engine.SceneObject.Find('Game'))
      local after = { 'the code goes on' }
      printWarning('after destroy', #after)
    end
  )") + GetParam().main}});
  LuaBundleClient& host = Attach();
  tilehaven::Handle<LuaBundleClient> handle = host.handle<LuaBundleClient>();
  // Gives the beat and the resumed coroutine their turn; the coroutine yields first, so it needs a
  // later frame than the one that starts it.
  Frames(2);
  // Triggers the OnApplicationQuit case. In the other cases the host has already been destroyed,
  // and this must not tear it down again.
  engine->Shutdown();
  EXPECT_FALSE(handle.alive());
  EXPECT_EQ(LuaBundleClient::current(), nullptr);
  std::string log = LogText();
  EXPECT_NE(log.find("after destroy    1"), std::string::npos) << log;
  EXPECT_EQ(log.find("after destroy"), log.rfind("after destroy")) << "one teardown";
  // The message after the check is built only when the check fails, so the index is not used on an
  // empty list.
  EXPECT_TRUE(Exceptions().empty()) << Exceptions()[0].condition;
}

// The four cases destroy the host from a beat, a coroutine, Main and the quit call, each of which
// has different host code waiting for Lua to return.
INSTANTIATE_TEST_SUITE_P(
    FromEachKindOfCall, LuaDestroyingItsHostTest,
    ::testing::Values(DestroyingCase{"Beat", "function Main() UpdateBeat:Add(destroy) end"},
                      DestroyingCase{"Coroutine", "function Main() StartCoroutine(function() Yield() destroy() end) end"},
                      DestroyingCase{"Main", "function Main() destroy() end"},
                      DestroyingCase{"OnApplicationQuit", "function Main() end function OnApplicationQuit() destroy() end"}),
    [](const ::testing::TestParamInfo<DestroyingCase>& info) { return std::string(info.param.where); });

TEST_F(LuaHostTest, ALuaErrorInAnUpdateFunctionEndsThatPassOnly) {
  // Registration order matters: the first function counts the frame, the next one fails when the
  // count reaches 2, and the third stands behind the failure. The table runs is passed back to
  // each function as its argument.
  PackFramework({{"Main.lua", R"(
    runs = { first = 0, second = 0, late = 0 }
    failAt = 2
    local frame = 0
    function Main()
      UpdateManager.RegisterUpdate(function(t) frame = frame + 1; t.first = t.first + 1 end, runs)
      UpdateManager.RegisterUpdate(function(t) if frame == failAt then error('update broke') end end, runs)
      UpdateManager.RegisterUpdate(function(t) t.second = t.second + 1 end, runs)
      UpdateManager.RegisterLateUpdate(function(t) t.late = t.late + 1 end, runs)
    end
  )"}});
  LuaBundleClient& host = Attach();
  ASSERT_TRUE(host.IsInitFinished());
  // Added after Main has registered its functions, so all three frames below run them.
  entry->AddComponent<UpdateManager>();
  Frames(3);
  tilehaven::lua::LuaState& lua = Lua(host);
  EXPECT_EQ(lua.Evaluate<int>("return runs.first"), 3);
  // It runs in frames 1 and 3; in frame 2 the error ends the pass before its turn.
  EXPECT_EQ(lua.Evaluate<int>("return runs.second"), 2) << "skipped in the failing frame only";
  EXPECT_EQ(lua.Evaluate<int>("return runs.late"), 3) << "the late pass is another pass";
  // One failure gives one exception, and the function that failed is still called in the third
  // frame without failing again.
  ASSERT_EQ(Exceptions().size(), 1u);
  EXPECT_NE(Exceptions()[0].condition.find("update broke"), std::string::npos);
  EXPECT_NE(LogText().find("update broke"), std::string::npos) << "the file log records the host's exceptions";
}

TEST_F(LuaHostTest, TheExtraLibrariesWorkFromAScript) {
  // Each library does a small round trip whose result is left in a global for the checks below. An
  // assert that fails inside Main becomes the host's attach error, so it shows up in the first
  // check.
  PackFramework({{"Main.lua", R"(
    function Main()
      local cjson = require('cjson')
      json = cjson.encode({ 1, 2, 3 })
      decoded = cjson.decode('{"name":"hall"}').name
      safe = select(2, require('cjson.safe').decode('{'))
      word = lpeg.match(lpeg.C(lpeg.R('az') ^ 1), 'mahjong42')
      packed = struct.unpack('<i2', struct.pack('<i2', -2))
      local pb = require('pb')
      assert(pb.load(pb.fromhex('0a2a0a07742e70726f746f221f0a0150120c0a0178180120012805520178120c0a0173180220012809520173')))
      local message = pb.decode('P', pb.encode('P', { x = 300, s = 'tile' }))
      roundTrip = message.x .. ' ' .. message.s
      local buffer, slice = require('pb.buffer'), require('pb.slice')
      varint = slice.unpack(buffer.pack('v', 300), 'v')
      assert(require('pb.io') and require('pb.conv'))
      socketCore = type(require('socket.core').gettime)
      mimeCore = type(require('mime.core').b64)
    end
  )"}});
  LuaBundleClient& host = Attach();
  ASSERT_EQ(host.attachError(), "");
  tilehaven::lua::LuaState& lua = Lua(host);
  EXPECT_EQ(lua.Get<std::string>("json"), "[1,2,3]");
  EXPECT_EQ(lua.Get<std::string>("decoded"), "hall");
  // cjson.safe returns nil and a message instead of raising an error; select(2, ...) keeps the
  // message.
  EXPECT_NE(lua.Get<std::string>("safe").find("Expected"), std::string::npos);
  // The pattern takes lower-case letters only, so the match stops before 42.
  EXPECT_EQ(lua.Get<std::string>("word"), "mahjong");
  // Two bytes, little-endian and signed: -2 travels as FE FF and would come back as 65534 if the
  // sign were lost.
  EXPECT_EQ(lua.Get<int>("packed"), -2);
  EXPECT_EQ(lua.Get<std::string>("roundTrip"), "300 tile");
  // 300 does not fit in the seven bits of one varint byte, so the round trip covers the
  // continuation bit as well.
  EXPECT_EQ(lua.Get<int>("varint"), 300);
  // Checks only that the native modules load and offer their functions; no connection is opened.
  EXPECT_EQ(lua.Get<std::string>("socketCore"), "function");
  EXPECT_EQ(lua.Get<std::string>("mimeCore"), "function");
}

}  // namespace
}  // namespace OrvoGameLuaFramework
