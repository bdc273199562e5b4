-- OrvoGameLuaFramework 2: the sample hall, the Lua program the shell starts after the update.
--
-- Main logs its start and, one frame later, shows the hall view of the "ui" bundle under the
-- start canvas: a template whose LuaBehaviour binds it to the class HallView (lua/HallView.lua).
-- Native SDK callbacks arrive through EventManager (lua/HallEvents.lua). The tables of the game
-- "hzmj" are served by the same server's game endpoint in table mode (the debug console's
-- "设置URL" points them elsewhere); "table_seed" (a program setting) seeds its deals.
-- It waits that frame because objects made while Main runs cannot bind: the shell hands its Lua
-- host to them only once Main has returned. OnApplicationQuit is called by the shell at teardown.
require("HallConfigConst")
require("HallEvents")

HALL_VERSION = "2"

-- The shell makes the tables of a behaviour's field arrays with this global: a new empty table.
function class()
  return {}
end

local function ShowHall()
  local template = OrvoABManager.AssetBundleManager.LoadAsset("OrvoGameLuaFramework", "ui", "HallPanel", Engine.ObjectTemplate)
  local canvas = Engine.SceneObject.Find("StartCanvas")
  template:Instantiate(canvas.transform)
end

-- "http://127.0.0.1:8080/v1" gives "ws://127.0.0.1:8080/game?mode=table&heartbeat=3000&seed=1".
local function TableServerUrl()
  local secure, host = AppConfig.url:match("^http(s?)://([^/]+)")
  if not host then return nil end
  local seed = ProgramSettings.Get("table_seed") or "1"
  return "ws" .. secure .. "://" .. host .. "/game?mode=table&heartbeat=3000&seed=" .. seed
end

function Main()
  printWarning("hall " .. HALL_VERSION .. ": Main started")
  Engine.Debug.Log("hall " .. HALL_VERSION .. ": Main started")
  -- What the start-up sequence settled: the app's version and the resources the server gave.
  printWarning(("hall %s: app %s, resources %s"):format(HALL_VERSION, AppConfig.app_version, AppConfig.current_res_version))
  gameLink = require("GameLink").Start()
  HallConfigConst.game_configs.hzmj.url = TableServerUrl() or HallConfigConst.game_configs.hzmj.url
  StartCoroutine(function()
    Yield()  -- the next frame: Main has returned, the host is set
    ShowHall()
  end)
end

function OnApplicationQuit()
  printWarning("hall " .. HALL_VERSION .. ": OnApplicationQuit")
  local Bot = require("Bot")
  if Bot.Enabled() then Bot.Summary() end
end

-- The hall has one scene; the shell's loads need nothing from it.
function OnLevelWasLoaded(sceneHandle) end
function OnLevelUnLoaded(sceneName) end
