// The resource manager as Lua sees it through the host: the façade, tools, verdicts, requests
// with their completion handlers, and the error texts of the binding rules.
#include <gtest/gtest.h>

#include "lua_host/binding/lua_value.h"
#include "lua_host_fixture.h"

namespace OrvoGameLuaFramework {
namespace {

// Lua helpers for checks written in the scripts: failures are collected, not raised.
constexpr const char* kChecks = R"(
  failures = {}
  function check(what, got, want)
    if got ~= want then failures[#failures + 1] = what .. ': got ' .. tostring(got) .. ', want ' .. tostring(want) end
  end
  function errorOf(f, ...)
    local ok, e = pcall(f, ...)
    return ok and '(no error)' or (tostring(e):gsub('^[^:]*:%d+: ', ''))
  end
)";

// Runs small Lua programs against the packed projects and reads the outcome back from the Lua
// globals. Start() builds the projects and attaches the host. Main() has finished by the time it
// returns, since the tests that run no frames read their results straight away. A failed check()
// raises nothing and adds a line to the global table failures, which Failures() copies to C++. A
// check that is never reached therefore leaves no trace, so code that runs in a later frame needs
// a counter or flag of its own.
class ResourceManagerLuaTest : public test::LuaHostTest {
 protected:
  // Packs the framework project with Main.lua = checks + `body`, attaches, and returns the host.
  LuaBundleClient& Start(const std::string& body) {
    // The helpers and the body form one script, so failures, check and errorOf exist before the
    // body runs. The helpers also push the body's lines down. errorOf cuts a leading "chunk:line:
    // " from a message, so the expected texts don't depend on that position.
    PackFramework({{"Main.lua", std::string(kChecks) + body}, {"ui/Lobby.lua", "return 'lobby'"}});
    // This must be packed before Attach(), because Main() already loads from hall while the host
    // attaches. The art folder becomes the bundle that the scripts ask for as hall_art.
    Pack("hall", {{"lua/Room.lua", "return 'room'"}, {"art/Tips.txt", "tips"}});
    LuaBundleClient& host = Attach();
    // EXPECT rather than ASSERT: a fatal gtest assertion needs a function returning void, and this
    // one returns the host.
    EXPECT_EQ(host.attachError(), "");
    return host;
  }
  // An empty list means that no executed check failed. On a mismatch gtest prints the collected
  // texts, each in the form "what: got x, want y".
  std::vector<std::string> Failures(LuaBundleClient& host) { return Lua(host).Evaluate<std::vector<std::string>>("return failures"); }
};

// The handler is assigned after the request has started and still has to run, with the request
// itself as its argument. The coroutine beside it covers the other way to wait, yielding on an
// asset request.
TEST_F(ResourceManagerLuaTest, ACompletedHandlerAssignedFromLuaRunsWithTheRequest) {
  LuaBundleClient& host = Start(R"(
    local M = OrvoABManager.AssetBundleManager
    function Main()
      request = M.LoadAllAssetBundles('hall')
      calls = 0
      request.completed = function(r)
        calls = calls + 1
        check('same request', r, request)
        check('done', r.isDone, true)
        check('error', r.error, '')
        check('loaded', M.IsLoadedAssetBundle('hall', 'hall_art'), true)
      end
      check('handler reads back', type(request.completed), 'function')
      check('progress before', request.isDone, false)
      StartCoroutine(function()
        local assetRequest = M.LoadAssetAsync('hall', 'lua', 'Room', Engine.TextAsset)
        Yield(assetRequest)
        yielded = assetRequest.asset.text
      end)
    end
  )");
  // Both conditions are needed, because the bundle request and the coroutine's asset request
  // finish independently. yielded stays nil until the coroutine has resumed and read the asset.
  ASSERT_TRUE(engine->RunUntil([&] { return Lua(host).Evaluate<bool>("return request.isDone and yielded ~= nil"); }, 50));
  // The four checks inside the handler would be skipped silently if it never ran. A count of 1
  // proves that they ran, and that completion was signalled once.
  EXPECT_EQ(Lua(host).Evaluate<int>("return calls"), 1);
  EXPECT_EQ(Lua(host).Evaluate<std::string>("return yielded"), "return 'room'") << "the script's text";
  EXPECT_EQ(Failures(host), std::vector<std::string>{});
}

// No frame is run here, so the loads in Main() have to be synchronous. The order inside Main()
// matters: the loads from hall's art bundle open it, AssetBundles is read while it is open, and
// only then is hall unloaded. The local files outlive the unload, so IsHaveResOnLocal still gives
// true. The 2 assets expected in the framework's lua bundle are Main and Lobby from Start(), so a
// further script packed there changes that number.
TEST_F(ResourceManagerLuaTest, TheFacadeLoadsAssetsNamedByTypeObjects) {
  LuaBundleClient& host = Start(R"(
    local M = OrvoABManager.AssetBundleManager
    function Main()
      local main = M.LoadAsset('OrvoGameLuaFramework', 'lua', 'Main', Engine.TextAsset)
      check('text', main.text:find('function Main') ~= nil, true)
      check('same asset by class name', M.LoadAsset('OrvoGameLuaFramework', 'lua', 'Main', 'TextAsset'), main)
      check('wrong type', M.LoadAsset('OrvoGameLuaFramework', 'lua', 'Main', Engine.Texture), nil)
      check('all', #M.LoadAllAssets('OrvoGameLuaFramework', 'lua'), 2)
      check('all of a type', #M.LoadAllAssets('hall', 'art', Engine.TextAsset), 1)
      check('sub-assets', M.LoadAssetWithSubAssets('hall', 'art', 'Tips', Engine.Asset)[1].name, 'Tips')
      check('not an asset type', errorOf(M.LoadAsset, 'hall', 'art', 'Tips', UpdateManager),
            'UpdateManager is not an asset type (Engine.Asset or a class derived from it)')
      check('suffix', M.GetAssetBundleSuffix('hall'), '')
      check('path', M.GetAssetBundlePath('hall', 'hall_art'), OrvoABManager.OrvoABTools.LocalResPath('hall', 'hall_art'))
      check('open bundles', M.AssetBundles['hall']['hall_art'] ~= nil, true)
      check('bundles are plain objects', M.AssetBundles['hall']['hall_art'].name, nil)
      check('read-only', errorOf(function() M.AssetBundles = {} end), "property 'AssetBundles' of OrvoABManager.AssetBundleManager is read-only")
      M.UnLoadAllAssetBundles('hall')
      check('unloaded', M.IsLoadedAssetBundle('hall', 'hall_art'), false)
      check('local', M.IsHaveResOnLocal('hall'), true)
      check('cache size', M.GetProjectCacheSize('hall') > 0, true)
      check('defaults', errorOf(M.UnLoadAllAssetBundles), 'invalid arguments to method: OrvoABManager.AssetBundleManager.UnLoadAllAssetBundles')
      check('one form', errorOf(M.IsLoadedAssetBundle, 'hall'), "no overload for method takes '1' arguments")
      check('misuse', errorOf(M.GetProfile), 'AssetBundleManager 没有初始化!请调用 AssetBundleManager.InitializeAsync() 进行初始化!')
    end
  )");
  EXPECT_EQ(Failures(host), std::vector<std::string>{});
}

// Enum values without a name must survive the trip into Lua: IntToEnum(4) gives a value that
// equals none of the six names, while 5 is DontNeedUpdate and 6 is Error. The
// CustomAsyncOperation_ names lead to the plain request types, as the read-only error for such a
// record names OrvoABManager.LoadAssetRequest. Error texts with brackets or dots are searched with
// find(text, 1, true), which turns Lua patterns off; otherwise "()" would count as a position
// capture. The Post check looks only at the type of the returned object, so no answer from the
// port is awaited.
TEST_F(ResourceManagerLuaTest, VerdictsConstantsToolsAndRecords) {
  LuaBundleClient& host = Start(R"(
    function Main()
      local T = OrvoABManager.UpdateType
      local four = T.IntToEnum(4)
      for _, name in ipairs({ 'Update', 'Download', 'DownloadZip', 'ExtractLocal', 'DontNeedUpdate', 'Error' }) do
        check('unnamed 4 differs from ' .. name, four == T[name], false)
      end
      check('named', T.IntToEnum(5), T.DontNeedUpdate)
      check('number', T.Error:ToInt(), 6)

      local result = OrvoABManager.CheckUpdateResult.New('hall')
      result.message = '新增血战到底'
      result.updateType = T.Download
      result.updateSize = 2048
      check('message', result.message, '新增血战到底')
      check('type', result.updateType, T.Download)
      check('bundles', result.need_update_bundles, nil)
      check('text', result:ToString():find('hall') ~= nil, true)
      check('ctor', errorOf(OrvoABManager.CheckUpdateResult.New, 1, 2), 'invalid arguments to ctor method: OrvoABManager.CheckUpdateResult.New')

      check('version', OrvoABConst.version, '1.6.1')
      check('profile_setting', OrvoABConst.profile_setting, 'profile_setting.json')
      check('project_build_info', OrvoABConst.project_build_info, 'project_build_info.json')
      check('project_version', OrvoABConst.project_version, 'version.txt')
      check('constant', errorOf(function() OrvoABConst.version = '2' end), "property 'version' of OrvoABConst is read-only")

      local tools = OrvoABManager.OrvoABTools
      check('md5', tools.md5('abc'), '900150983cd24fb0d6963f7d28e17f72')
      check('platform', tools.GetCurrentPlatformName(), 'StandaloneLinux64')
      check('built-in path', tools.BuildInDataPath('hall', 'a.txt'), tools.BuildInDataPath('hall') .. 'a.txt')
      check('md5file', errorOf(tools.md5file, '/no/such/file'):find('md5file() fail', 1, true) ~= nil, true)

      local M = OrvoABManager.AssetBundleManager
      check('overloads', errorOf(M.ReadyRes), 'invalid arguments to method: OrvoABManager.AssetBundleManager.ReadyRes')
      for _, name in ipairs({ 'ReadyResRequest', 'UpdateOrDownloadResRequest', 'ExtractResRequest', 'DownloadOneAssetBundleRequest' }) do
        check('record ' .. name, OrvoABManager['CustomAsyncOperation_OrvoABManager_' .. name] ~= nil, true)
      end
      check('ready fields', OrvoABManager.ReadyResRequest.New().NeedDownloadedSize, 0)

      local record = OrvoABManager.CustomAsyncOperation_OrvoABManager_LoadAssetRequest.New()
      check('record makes a request', record.asset, nil)
      check('fresh', record.isDone, false)
      check('read-only record', errorOf(function() record.isDone = true end), "property 'isDone' of OrvoABManager.LoadAssetRequest is read-only")
      for _, name in ipairs({ 'LoadAssetRequest', 'LoadAssetsRequest', 'LoadAssetBundleRequest', 'LoadAllAssetBundlesRequest',
                              'CheckResUpdateRequest', 'CheckResUpdatesRequest' }) do
        check(name, OrvoABManager[name].New().progress, 0)
        check(name .. ' record', OrvoABManager['CustomAsyncOperation_OrvoABManager_' .. name] ~= nil, true)
      end

      check('post', type(HttpManager.Post('http://127.0.0.1:9/x', 'body')), 'userdata')
      check('open url', errorOf(HttpManager.OpenUrl, 'ftp://example'):find('ftp://example', 1, true) ~= nil, true)
    end
  )");
  EXPECT_EQ(Failures(host), std::vector<std::string>{});
}

}  // namespace
}  // namespace OrvoGameLuaFramework
