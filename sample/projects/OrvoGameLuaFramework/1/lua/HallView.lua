-- HallView: the class of the hall panel's LuaBehaviour.
--
-- The shell fills the table from the template before Awake: `text_info`, `title` (texts),
-- `room_list` (the node the room items go under), `room_layout` (its layout group),
-- `btn_refresh` (a button) and the field array `tab_labels` (three texts). The buttons call
-- OnBtnRefreshClick and OnBtnExitClick by name. The room items are pooled: every batch
-- recycles the last one and spawns anew, so from the second batch on the items come back
-- out of the pool.
local HallView = {}
HallView.__index = HallView

local TABS = {"血战到底", "红中麻将", "广东麻将"}
local ROOMS_PER_BATCH = 4

function HallView.new()
  return setmetatable({items = {}, batch = 0}, HallView)
end

function HallView:Awake()
  self.text_info.text = "Lua 大厅 " .. HALL_VERSION .. " 已启动"
  for i, label in ipairs(self.tab_labels) do
    label.text = TABS[i]
  end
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
    self.items[#self.items + 1] = item
  end
  printWarning(("hall %s: room batch %d: %d rooms, %d from the pool"):format(HALL_VERSION, self.batch, #self.items, RoomItem.fromPool))
end

function HallView:OnBtnRefreshClick()
  self:ShowRooms()
end

function HallView:OnBtnExitClick()
  printWarning("hall " .. HALL_VERSION .. ": exit pressed")
  Engine.Application.Quit(0)
end

return HallView
