-- OrvoGameLuaFramework 2: the sample hall, the Lua program the shell starts after the update.
--
-- Main logs its start and shows the hall panel of the "ui" bundle under the start canvas with
-- its own text; a click on the exit button quits. A failure here fails Main, so the shell
-- shows its start error. OnApplicationQuit is called by the shell at teardown.
local VERSION = "2"
local POINTER_CLICK = 4  -- the event-trigger kind of a click

local function ShowHall()
  local template = OrvoABManager.AssetBundleManager.LoadAsset("OrvoGameLuaFramework", "ui", "HallPanel", Engine.ObjectTemplate)
  local canvas = Engine.SceneObject.Find("StartCanvas")
  local hall = template:Instantiate(canvas.transform)
  hall.transform:Find("text_info"):GetComponent("Text").text = "Lua 大厅 " .. VERSION .. " 已启动"
  local exit = hall.transform:Find("btn_exit").sceneObject
  EventTriggerManager.AddEvent(exit, POINTER_CLICK, function()
    printWarning("hall " .. VERSION .. ": exit pressed")
    Engine.Application.Quit(0)
  end, nil)
end

function Main()
  printWarning("hall " .. VERSION .. ": Main started")
  Engine.Debug.Log("hall " .. VERSION .. ": Main started")
  -- What the start-up sequence settled: the app's version and the resources the server gave.
  printWarning(("hall %s: app %s, resources %s"):format(VERSION, AppConfig.app_version, AppConfig.current_res_version))
  ShowHall()
  gameLink = require("GameLink").Start()
end

function OnApplicationQuit()
  printWarning("hall " .. VERSION .. ": OnApplicationQuit")
end

-- The hall has one scene; the shell's loads need nothing from it.
function OnLevelWasLoaded(sceneHandle) end
function OnLevelUnLoaded(sceneName) end
