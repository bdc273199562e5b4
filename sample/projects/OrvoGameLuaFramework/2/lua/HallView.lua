-- HallView: the class of the hall panel's LuaBehaviour.
--
-- The shell fills the table from the template before Awake: `text_info`, `title` (texts),
-- `room_list` (the node the room items go under), `room_layout` (its layout group),
-- `btn_refresh` (a button), `text_native` and `text_servers` (texts) and the field array
-- `tab_labels` (three texts). The buttons call OnBtnLoginClick, OnBtnRefreshClick and
-- OnBtnExitClick by name, and each clicks on the "sfx" sound channel (its volume is
-- remembered). The login goes through the channel SDK, which answers through EventManager.
-- The room items are pooled: every batch recycles the last one and spawns anew, so from the
-- second batch on the items come back out of the pool. Pressing a room joins its table: the
-- game project "MahjongTable" is made ready first (downloaded the first time, its progress on
-- `text_info`), then its table panel replaces the hall until the player leaves the table.
-- With the program setting "bot" the hall plays itself (Bot.lua).
local HallView = {}
HallView.__index = HallView

local TABS = {"血战到底", "红中麻将", "广东麻将"}
local ROOMS_PER_BATCH = 4
local QUICK_SDK = "com.corvane.tilehaven.QuickUtil"
local GAME_PROJECT = "MahjongTable"
local Bot = require("Bot")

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
  EventManager:OnLogin(function(user) self:LoggedIn(user) end)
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
  if Bot.Enabled() then Bot.Play(self) end
end

function HallView:LoggedIn(user)
  self.user = user
  printWarning(("hall %s: logged in as %s"):format(HALL_VERSION, user.nickname))
end

local function OnAndroid()
  return tostring(Engine.Application.platform) == "Android"
end

-- `autoplay` (the bot's): the table plays by itself, see MahjongTable's TableView.
function HallView:JoinRoom(number, name, autoplay)
  if self.joining then return end
  if OnAndroid() and not self.user then
    self.text_native.text = "请先登录"
    return
  end
  self.joining = true
  printWarning(("hall %s: joining %s"):format(HALL_VERSION, name))
  StartCoroutine(function()
    local request = OrvoABManager.AssetBundleManager.ReadyRes(GAME_PROJECT)
    while not request.isDone do
      self.text_info.text = ("准备牌桌资源 %d%%"):format(math.floor(request.progress * 100))
      Yield()
    end
    if request.error ~= "" then
      printError(("hall %s: %s is not ready: %s"):format(HALL_VERSION, GAME_PROJECT, request.error))
      self.text_info.text = "牌桌资源准备失败, 请重试"
      self.joining = false
      return
    end
    printWarning(("hall %s: %s ready"):format(HALL_VERSION, GAME_PROJECT))
    self.text_info.text = "Lua 大厅 " .. HALL_VERSION .. " 已启动"
    self:OpenTable(number, name, autoplay)
  end)
end

function HallView:OpenTable(number, name, autoplay)
  require(GAME_PROJECT .. ":TableView").Prepare({
    url = HallConfigConst.game_configs.hzmj.url,
    room = number,
    roomName = name,
    nickname = self.user and self.user.nickname or "游客",
    click = function() self:Click() end,
    autoplay = autoplay,
    onLeave = function(summary) self:BackFromTable(summary) end,
  })
  local template = OrvoABManager.AssetBundleManager.LoadAsset(GAME_PROJECT, "ui", "TablePanel", Engine.ObjectTemplate)
  self.gameObject:SetActive(false)
  template:Instantiate(self.transform.parent)
end

function HallView:BackFromTable(summary)
  self.joining = false
  self.gameObject:SetActive(true)
  printWarning(("hall %s: back from the table after %d hands"):format(HALL_VERSION, summary.hands))
  if Bot.Enabled() then Bot.Back(summary) end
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
    item:GetComponent("LuaBehaviour").table:SetRoom(("%s %d 号桌"):format(TABS[(number - 1) % #TABS + 1], number), number,
                                                    function(room, name) self:Click() self:JoinRoom(room, name) end)
    self.items[#self.items + 1] = item
  end
  printWarning(("hall %s: room batch %d: %d rooms, %d from the pool"):format(HALL_VERSION, self.batch, #self.items, RoomItem.fromPool))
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
