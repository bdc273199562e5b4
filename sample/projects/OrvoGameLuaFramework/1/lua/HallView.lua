-- HallView: the class of the hall panel's LuaBehaviour.
--
-- The shell fills the table from the template before Awake: `text_info`, `title` (texts),
-- `room_list` (the node the room items go under; hall 1 places them itself),
-- `btn_refresh` (a button), `text_native` and `text_servers` (texts) and the field array
-- `tab_labels` (three texts). The buttons call OnBtnLoginClick, OnBtnRefreshClick and
-- OnBtnExitClick by name, and each clicks on the "sfx" sound channel (its volume is
-- remembered). The login goes through the channel SDK, which answers through EventManager.
-- The room items are pooled: every batch recycles the last one and spawns anew, so from the
-- second batch on the items come back out of the pool.
local HallView = {}
HallView.__index = HallView

local TABS = {"血战到底", "红中麻将", "广东麻将"}
local ROOMS_PER_BATCH = 4
local QUICK_SDK = "com.corvane.tilehaven.QuickUtil"

-- The game servers as the configuration says now (the debug console may change them).
local function ServersText()
  local games = HallConfigConst.game_configs
  return ("%s: %s   %s: %s"):format(games.hzmj.name, tostring(games.hzmj.url), games.gbmj.name, tostring(games.gbmj.url))
end

function HallView.new()
  return setmetatable({items = {}, batch = 0}, HallView)
end

function HallView:Awake()
  self.text_info.text = "Lua 大厅 " .. HALL_VERSION .. " 已启动"
  for i, label in ipairs(self.tab_labels) do
    label.text = TABS[i]
  end
  self.sfx = AudioPlayer.New("sfx", false)
  self.click = OrvoABManager.AssetBundleManager.LoadAsset("OrvoGameLuaFramework", "ui", "click", Engine.AudioClip)
  EventManager:Listen(function(text) self.text_native.text = text end)
  self.text_servers.text = ServersText()
  UpdateBeat:Add(function() self.text_servers.text = ServersText() end)
end

function HallView:Click()
  self.sfx:PlayOneShot(self.click)
end

function HallView:OnBtnLoginClick()
  self:Click()
  if tostring(Engine.Application.platform) ~= "Android" then
    self.text_native.text = "登录需要渠道 SDK (--platform Android)"
    return
  end
  Engine.AndroidJavaClass.New(QUICK_SDK):CallStatic("Login")
  self.text_native.text = "登录中..."
end

function HallView:Start()
  self:ShowRooms()
end

function HallView:ShowRooms()
  local pool = ObjectPoolManager.Instance
  for _, item in ipairs(self.items) do
    pool:UnSpawn(item)
  end
  self.items = {}
  self.batch = self.batch + 1
  local RoomItem = require("OrvoGameLuaFramework:RoomItem")
  RoomItem.fromPool = 0
  for i = 1, ROOMS_PER_BATCH do
    local item = pool:Spawn("OrvoGameLuaFramework", "ui", "RoomItem", self.room_list)
    local number = (self.batch - 1) * ROOMS_PER_BATCH + i
    item:GetComponent("LuaBehaviour").table:SetRoom(("%s %d 号桌"):format(TABS[(number - 1) % #TABS + 1], number))
    item:GetComponent("RectTransform").anchoredPosition = {x = 0, y = 115 - (i - 0.5) * 52}
    self.items[#self.items + 1] = item
  end
  printWarning(("hall %s: room batch %d: %d rooms, %d from the pool"):format(HALL_VERSION, self.batch, #self.items, RoomItem.fromPool))
end

-- The newer hall scrolls its list; this one has a batch of four and shows the next batch.
function HallView:OnBtnMoreClick()
  self:OnBtnRefreshClick()
end

function HallView:OnBtnRefreshClick()
  self:Click()
  self:ShowRooms()
end

function HallView:OnBtnExitClick()
  self:Click()
  printWarning("hall " .. HALL_VERSION .. ": exit pressed")
  Engine.Application.Quit(0)
end

return HallView
