-- TableView: the class of the table panel's LuaBehaviour (game project MahjongTable).
--
-- The hall prepares a visit with TableView.Prepare{url, room, roomName, nickname, click,
-- autoplay, onLeave} and then makes the panel. Awake opens the named connection "table"
-- (TableLink) and joins; the server deals, and seat 0 draws and discards in turn while its
-- three bots play the other seats. The hand shows as 14 tile buttons (keys in the terminal);
-- pressing one discards it. 托管 (autoplay = {think = SECONDS, hands = N}) discards the drawn
-- tile by itself and leaves after N hands. Leaving closes the connection, destroys the panel
-- and calls onLeave(summary). A redraw sets only what changed since the last one: most messages
-- change one discard row or the wall count.
local TableLink = require("MahjongTable:TableLink")
local Tiles = require("MahjongTable:Tiles")

local TableView = {}
TableView.__index = TableView

local SEATS = {"东", "南", "西", "北"}
local pending = nil
local current = nil

function TableView.Prepare(visit)
  pending = visit
end

-- What the table being played has done so far (nil when no table is open).
function TableView.CurrentSummary()
  return current and current:Summary()
end

function TableView.new()
  local self = setmetatable({hand = {}, players = {}, handsPlayed = 0, wall = 0, shownTiles = {}, changed = {players = true}}, TableView)
  self:ClearDiscards()
  return self
end

local function Log(text)
  printWarning("table: " .. text)
end

function TableView:Awake()
  self.visit = pending
  pending = nil
  current = self
  self.title.text = self.visit.roomName
  self.btn_again:SetActive(false)
  self:Render()
  self.text_status.text = "连接牌桌..."
  Log("connecting to room " .. self.visit.room)
  self.link = TableLink.Open(self.visit.url, self)
end

function TableView:OnTableOpen()
  Log("connected")
  self:Join()
end

function TableView:Join()
  self.btn_again:SetActive(false)
  self.text_result.text = ""
  self.link:Join(self.visit.room, self.visit.nickname)
end

local handlers = {}

function TableView:OnTableMessage(kind, message)
  local handler = handlers[kind]
  if not handler then
    handler = TableView["On" .. kind]
    handlers[kind] = handler
  end
  handler(self, message)
  self:Render()
end

-- Each seat's row of the discards text ("南: 二万 二筒") grows with its discards.
function TableView:ClearDiscards()
  self.discards, self.discardRows = {{}, {}, {}, {}}, {}
  for seat = 1, 4 do self.discardRows[seat] = SEATS[seat] .. ": " end
  self.changed.discards = true
end

function TableView:AddDiscard(seat, tile)
  local discards = self.discards[seat]
  discards[#discards + 1] = tile
  self.discardRows[seat] = self.discardRows[seat] .. (#discards > 1 and " " or "") .. Tiles.Name(tile)
  self.changed.discards = true
end

function TableView:OnDealt(message)
  self.hand, self.drawn, self.wall = message.tiles, nil, message.wall
  self.players, self.playing = message.players, true
  self:ClearDiscards()
  self.changed.players, self.changed.status = true, true
  Log(("hand %d dealt: %s"):format(message.hand, Tiles.Names(self.hand)))
end

function TableView:OnDrew(message)
  self.wall = message.wall
  self.changed.status = true
  if message.seat ~= 0 then return end
  self.drawn = message.tile
  Log(("drew %s, %d left"):format(Tiles.Name(message.tile), message.wall))
  local autoplay = self.visit.autoplay
  if autoplay then
    local drawn = message.tile
    StartCoroutine(function()
      WaitForSeconds(autoplay.think)
      if self.drawn == drawn then self:Discard(drawn) end
    end)
  end
end

-- Seat 0's own discards are shown when made.
function TableView:OnDiscarded(message)
  if message.seat == 0 then return end
  self:AddDiscard(message.seat + 1, message.tile)
  Log(("%s discarded %s"):format(self.players[message.seat + 1] or SEATS[message.seat + 1], Tiles.Name(message.tile)))
end

function TableView:OnHandOver(message)
  self.playing, self.drawn = false, nil
  self.handsPlayed = self.handsPlayed + 1
  local result
  if message.winner < 0 then
    result = ("流局 (第 %d 局)"):format(self.handsPlayed)
  else
    result = ("%s %s: %s"):format(self.players[message.winner + 1] or SEATS[message.winner + 1], message.how, Tiles.Names(message.tiles))
  end
  self.text_result.text = result
  Log(("hand over: %s"):format(result))
  self.btn_again:SetActive(true)
  local autoplay = self.visit.autoplay
  if autoplay then
    StartCoroutine(function()
      WaitForSeconds(1)
      if self.handsPlayed < autoplay.hands then self:Join() else self:Leave() end
    end)
  end
end

function TableView:OnTableError(message)
  printError("table: the server refused: " .. message.reason)
end

function TableView:OnTableClosed(why)
  if self.left then return end
  Log("connection closed: " .. why)
  self.text_status.text = "牌桌连接已断开"
  -- A bot cannot wait for a person to press the button.
  if self.visit.autoplay then self:Leave() end
end

function TableView:Discard(tile)
  if not self.drawn then return end
  local held = false
  if tile == self.drawn then
    held = true
  else
    for i, t in ipairs(self.hand) do
      if t == tile then
        table.remove(self.hand, i)
        held = true
        break
      end
    end
    if held then
      table.insert(self.hand, self.drawn)
      table.sort(self.hand)
    end
  end
  if not held then return end
  self.drawn = nil
  self:AddDiscard(1, tile)
  self.changed.status = true
  Log("discarded " .. Tiles.Name(tile))
  self.link:Discard(tile)
  self:Render()
end

-- Tiles 1 to 13 are the sorted hand, tile 14 the one just drawn.
for i = 1, 14 do
  TableView["OnTile" .. i .. "Click"] = function(self)
    self.visit.click()
    self:Discard(i == 14 and self.drawn or self.hand[i])
  end
end

function TableView:OnBtnAgainClick()
  self.visit.click()
  if not self.playing then self:Join() end
end

function TableView:OnBtnLeaveClick()
  self.visit.click()
  self:Leave()
end

function TableView:Leave()
  if self.left then return end
  self.left = true
  Log(("leaving after %d hands"):format(self.handsPlayed))
  local summary = self:Summary()
  current = nil
  self.link:Close()
  Engine.SceneObject.Destroy(self.gameObject)
  self.visit.onLeave(summary)
end

function TableView:Summary()
  return {hands = self.handsPlayed, sent = self.link.sent, received = self.link.received}
end

function TableView:Render()
  local shown = self.shownTiles
  for i = 1, 14 do
    -- false: the button is hidden; nil in shown: not drawn yet.
    local tile = (i == 14 and self.drawn or self.hand[i]) or false
    local was = shown[i]
    if was ~= tile then
      if was == nil or (was == false) ~= (tile == false) then self.tiles[i]:SetActive(tile ~= false) end
      if tile then self.tile_labels[i].text = Tiles.Name(tile) end
      shown[i] = tile
    end
  end
  local changed = self.changed
  if changed.players then
    local seats = {}
    for seat = 1, 4 do seats[seat] = SEATS[seat] .. " " .. (self.players[seat] or "") end
    self.text_players.text = table.concat(seats, "   ")
  end
  if changed.discards then self.text_discards.text = table.concat(self.discardRows, "\n") end
  if changed.status and self.playing then
    self.text_status.text = ("%s · 余 %d 张"):format(self.drawn and "请出牌" or "等待其他玩家", self.wall)
  end
  changed.players, changed.discards, changed.status = nil, nil, nil
end

return TableView
