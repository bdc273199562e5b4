-- HallView: the class of the hall panel's LuaBehaviour.
--
-- The shell fills the table from the template before Awake: `text_info`, `title` (texts),
-- `room_list` (the node of the room list, a recycling scroll view), `btn_refresh` and `btn_more`
-- (buttons), `text_native` and `text_servers` (texts) and the field array `tab_labels` (three
-- texts). The buttons call OnBtnLoginClick, OnBtnRefreshClick, OnBtnMoreClick and OnBtnExitClick
-- by name, and each clicks on the "sfx" sound channel (its volume is remembered). The login goes
-- through the channel SDK, which answers through EventManager.
-- The room list is a LuaScrollView of a batch of rooms that shows five at a time: its cells are
-- recycled as it scrolls ("下一桌"), and what a cell shows is a pooled room item, given back to
-- the pool when the cell takes another room. "换一批" shows the next batch, whose items all come
-- back out of the pool. Pressing a room joins its table: the game project "MahjongTable" is made
-- ready first (downloaded the first time, its progress on `text_info`), then its table panel
-- replaces the hall until the player leaves the table.
-- With the program setting "bot" the hall plays itself (Bot.lua).
local HallView = {}
HallView.__index = HallView

local TABS = {"血战到底", "红中麻将", "广东麻将"}
local ROOMS_PER_BATCH = 8
local QUICK_SDK = "com.corvane.tilehaven.QuickUtil"
local GAME_PROJECT = "MahjongTable"
local Bot = require("Bot")

-- The game servers as the configuration says now (the debug console may change them).
local function ServersText()
  local games = HallConfigConst.game_configs
  return ("%s: %s   %s: %s"):format(games.hzmj.name, tostring(games.hzmj.url), games.gbmj.name, tostring(games.gbmj.url))
end

function HallView.new()
  return setmetatable({rooms = {}, cellItems = {}, batch = 0}, HallView)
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
  -- Only a change of the configuration formats the text again.
  local games = HallConfigConst.game_configs
  local shown = {}
  UpdateBeat:Add(function()
    local hz, gb = games.hzmj, games.gbmj
    if hz.url ~= shown.hz or gb.url ~= shown.gb or hz.name ~= shown.hzName or gb.name ~= shown.gbName then
      shown.hz, shown.gb, shown.hzName, shown.gbName = hz.url, gb.url, hz.name, gb.name
      self.text_servers.text = ServersText()
    end
  end)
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
  self.atTable = true
end

function HallView:BackFromTable(summary)
  self.joining, self.atTable = false, false
  self.gameObject:SetActive(true)
  printWarning(("hall %s: back from the table after %d hands"):format(HALL_VERSION, summary.hands))
  if Bot.Enabled() then Bot.Back(summary) end
end

function HallView:ShowRooms()
  if not self.view then
    self.view = self.room_list:GetComponent("LuaScrollView")
    self.view.cell = OrvoABManager.AssetBundleManager.LoadAsset("OrvoGameLuaFramework", "ui", "RoomCell", Engine.ObjectTemplate)
    self.view:Init(HallView.OnInitCell, HallView.OnUpdateCellPosition, self)
  end
  self.batch = self.batch + 1
  self.rooms = {}
  for i = 1, ROOMS_PER_BATCH do
    local number = (self.batch - 1) * ROOMS_PER_BATCH + i
    self.rooms[i] = {number = number, name = ("%s %d 号桌"):format(TABS[(number - 1) % #TABS + 1], number)}
  end
  local RoomItem = require("OrvoGameLuaFramework:RoomItem")
  RoomItem.fromPool = 0
  self.shown = 0
  self.view:UpdateData(self.rooms)
  printWarning(("hall %s: room batch %d: %d rooms, %d shown, %d from the pool"):format(HALL_VERSION, self.batch, #self.rooms, self.shown,
                                                                                       RoomItem.fromPool))
end

-- A cell takes a room: its room item goes back to the pool and one comes out for the new room.
function HallView:OnInitCell(cell, room)
  local pool = ObjectPoolManager.Instance
  if self.cellItems[cell] then pool:UnSpawn(self.cellItems[cell]) end
  local item = pool:Spawn("OrvoGameLuaFramework", "ui", "RoomItem", cell.cell.transform)
  self.cellItems[cell] = item
  self.shown = self.shown + 1
  item:GetComponent("LuaBehaviour").table:SetRoom(room.name, room.number, function(number, name)
    self:Click()
    self:JoinRoom(number, name)
  end)
end

-- `position` 0 is the top of the list, 1 its bottom.
function HallView:OnUpdateCellPosition(cell, position)
  cell:GetComponent("RectTransform").anchoredPosition = {x = 0, y = 115 - position * 230}
end

function HallView:OnBtnMoreClick()
  self:Click()
  local next = math.max(self.view.SelectedIndex, 0) + 1
  if next >= #self.rooms then next = 0 end
  self.view:SelectCell(next, 0.3, Engine.Ease.OutCubic)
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
