-- TableLink: the named connection "table" to the game server, speaking table.proto.
--
-- The schema comes from the game project's "proto" bundle and is loaded into pb once. Each
-- server message is decoded by its opcode and handed to `listener:OnTableMessage(kind, message)`.
-- A heartbeat (opcode 3119, no payload) goes out every HEARTBEAT_SECONDS while connected.
local pb = require("pb")

local TableLink = {}
TableLink.__index = TableLink

local HEARTBEAT_SECONDS = 3
local JOIN, DISCARD = 1001, 1002
local KINDS = {[2001] = "Dealt", [2002] = "Drew", [2003] = "Discarded", [2004] = "HandOver", [2005] = "TableError"}
local TYPES = {}
for opcode, kind in pairs(KINDS) do TYPES[opcode] = "table." .. kind end

local schemaLoaded = false
local function LoadSchema()
  if schemaLoaded then return end
  local asset = OrvoABManager.AssetBundleManager.LoadAsset("MahjongTable", "proto", "table", Engine.TextAsset)
  assert(pb.load(asset.bytes), "table.pb does not load")
  schemaLoaded = true
end

function TableLink.Open(url, listener)
  LoadSchema()
  local manager = OrvoGameLuaFramework.WebSocketManager
  if manager.Instance == nil then manager.Init() end
  local self = setmetatable({listener = listener, sent = 0, received = 0}, TableLink)
  self.conn = manager.Instance:OpenConnection(url, "table")
  self.conn:RegisterFunctions(self, TableLink.OnOpen, TableLink.OnData, TableLink.OnClosed, TableLink.OnError)
  self.conn:Connect()
  self.beat = StartCoroutine(function()
    while true do
      WaitForSeconds(HEARTBEAT_SECONDS)
      if self:Connected() then self.conn:Send(manager.HEARTBEAT_PACKETS, "") end
    end
  end)
  return self
end

function TableLink:Connected()
  return self.conn.status == OrvoGameLuaFramework.ConnectionStatus.Connected
end

function TableLink:Send(opcode, kind, message)
  self.sent = self.sent + 1
  self.conn:Send(opcode, pb.encode("table." .. kind, message))
end

function TableLink:Join(room, nickname) self:Send(JOIN, "JoinTable", {room = room, nickname = nickname}) end
function TableLink:Discard(tile) self:Send(DISCARD, "Discard", {tile = tile}) end

function TableLink:Close()
  StopCoroutine(self.beat)
  OrvoGameLuaFramework.WebSocketManager.Instance:CloseConection("table")
end

function TableLink:OnOpen() self.listener:OnTableOpen() end

function TableLink:OnData(opcode, payload)
  self.received = self.received + 1
  local kind = KINDS[opcode]
  if not kind then
    printWarning(("table: unknown message %d"):format(opcode))
    return
  end
  self.listener:OnTableMessage(kind, pb.decode(TYPES[opcode], payload))
end

function TableLink:OnClosed(code, reason) self.listener:OnTableClosed(("%d %s"):format(code, reason)) end
function TableLink:OnError() self.listener:OnTableClosed("error") end

return TableLink
