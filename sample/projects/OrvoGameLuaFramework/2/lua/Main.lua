-- OrvoGameLuaFramework 2: the sample hall, the Lua program the shell starts after the update.
--
-- Main logs its start and shows the hall panel of the "ui" bundle with its own text; the exit
-- button quits. OnApplicationQuit is called by the shell at teardown. The engine calls follow
-- docs/lua-api.md; showing the panel needs the resource and UI bindings, so a failure there
-- is logged and the hall goes on without it.
local VERSION = "2"

local function ShowHall()
  local ok, failure = pcall(function()
    local template = AssetBundleManager.LoadAsset("OrvoGameLuaFramework", "ui", "HallPanel", "template")
    local canvas = Engine.SceneObject.Find("StartCanvas")
    local hall = Engine.SceneObject.Instantiate(template, canvas.transform)
    hall.transform:Find("text_info"):GetComponent("Text").text = "Lua 大厅 " .. VERSION .. " 已启动"
    hall.transform:Find("btn_exit"):GetComponent("Button").onClick:AddListener(function()
      printWarning("hall " .. VERSION .. ": exit pressed")
      Engine.Application.Quit(0)
    end)
  end)
  if not ok then printError("hall " .. VERSION .. ": cannot show the hall: " .. tostring(failure)) end
end

function Main()
  printWarning("hall " .. VERSION .. ": Main started")
  ShowHall()
end

function OnApplicationQuit()
  printWarning("hall " .. VERSION .. ": OnApplicationQuit")
end
