-- GameLink: the sample hall's connection to its game server.
--
-- The game server is the game endpoint of the server that answers the version check (the dev
-- server started with --game), asked to send a heartbeat every 3 seconds. The link greets the
-- server once open, logs what it receives, and connects again whenever the connection closes,
-- for example after the app was in the background for 20 seconds or more.
local GameLink = {}
GameLink.__index = GameLink

local GREETING = 1

-- "http://127.0.0.1:8080/v1" gives "ws://127.0.0.1:8080/game?heartbeat=3000".
local function GameServerUrl()
  local secure, host = AppConfig.url:match("^http(s?)://([^/]+)")
  if not host then return nil end
  return "ws" .. secure .. "://" .. host .. "/game?heartbeat=3000"
end

function GameLink.Start()
  local url = GameServerUrl()
  if not url then
    printWarning("hall 2: no game server for " .. tostring(AppConfig.url))
    return nil
  end
  local manager = OrvoGameLuaFramework.WebSocketManager
  manager.Init()
  local self = setmetatable({}, GameLink)
  self.conn = manager.Instance:OpenConnection(url, "game")
  self.conn:RegisterFunctions(self, GameLink.OnOpen, GameLink.OnData, GameLink.OnClosed, GameLink.OnError)
  self.conn:Connect()
  return self
end

function GameLink:OnOpen()
  printWarning("hall 2: game open")
  self.conn:Send(GREETING, "hello from hall 2")
end

function GameLink:OnData(opcode, payload)
  printWarning(("hall 2: game message %d %s"):format(opcode, payload))
end

function GameLink:OnClosed(code, reason)
  printWarning(("hall 2: game closed %d %s"):format(code, reason))
  self.conn:Connect()
end

function GameLink:OnError()
  printWarning("hall 2: game error")
end

return GameLink
