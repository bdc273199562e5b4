-- OrvoGameLuaFramework 2: the sample hall, the Lua program the shell starts after the update.
--
-- Main logs its start and shows the hall panel of the "ui" bundle under the start canvas with
-- its own text; a click on the exit button quits. A failure here fails Main, so the shell
-- shows its start error. OnApplicationQuit is called by the shell at teardown.
local VERSION = "2"
local POINTER_CLICK = 4  -- the event-trigger kind of a click
local QUICK_SDK = "com.corvane.tilehaven.QuickUtil"

require("HallConfigConst")
require("HallEvents")

-- Every button of the hall clicks on the "sfx" channel (its volume is remembered).
local sfx, click
local function OnClick(object, action)
  EventTriggerManager.AddEvent(object, POINTER_CLICK, function()
    sfx:PlayOneShot(click)
    action()
  end, nil)
end

-- The login goes through the channel SDK, which answers through EventManager (HallEvents).
local function Login(show)
  if tostring(Engine.Application.platform) ~= "Android" then
    show("登录需要渠道 SDK (--platform Android)")
    return
  end
  Engine.AndroidJavaClass.New(QUICK_SDK):CallStatic("Login")
  show("登录中...")
end

-- The game servers as the configuration says now (the debug console may change them).
local function ServersText()
  local games = HallConfigConst.game_configs
  return ("%s: %s   %s: %s"):format(games.hzmj.name, tostring(games.hzmj.url), games.gbmj.name, tostring(games.gbmj.url))
end

local function ShowHall()
  local template = OrvoABManager.AssetBundleManager.LoadAsset("OrvoGameLuaFramework", "ui", "HallPanel", Engine.ObjectTemplate)
  local canvas = Engine.SceneObject.Find("StartCanvas")
  local hall = template:Instantiate(canvas.transform)
  sfx = AudioPlayer.New("sfx", false)
  click = OrvoABManager.AssetBundleManager.LoadAsset("OrvoGameLuaFramework", "ui", "click", Engine.AudioClip)
  hall.transform:Find("text_info"):GetComponent("Text").text = "Lua 大厅 " .. VERSION .. " 已启动"
  local native = hall.transform:Find("text_native"):GetComponent("Text")
  local function show(text) native.text = text end
  EventManager:Listen(show)
  local servers = hall.transform:Find("text_servers"):GetComponent("Text")
  servers.text = ServersText()
  UpdateBeat:Add(function() servers.text = ServersText() end)
  OnClick(hall.transform:Find("btn_login").sceneObject, function() Login(show) end)
  OnClick(hall.transform:Find("btn_exit").sceneObject, function()
    printWarning("hall " .. VERSION .. ": exit pressed")
    Engine.Application.Quit(0)
  end)
end

function Main()
  printWarning("hall " .. VERSION .. ": Main started")
  Engine.Debug.Log("hall " .. VERSION .. ": Main started")
  -- What the start-up sequence settled: the app's version and the resources the server gave.
  printWarning(("hall %s: app %s, resources %s"):format(VERSION, AppConfig.app_version, AppConfig.current_res_version))
  ShowHall()
end

function OnApplicationQuit()
  printWarning("hall " .. VERSION .. ": OnApplicationQuit")
end

-- The hall has one scene; the shell's loads need nothing from it.
function OnLevelWasLoaded(sceneHandle) end
function OnLevelUnLoaded(sceneName) end
