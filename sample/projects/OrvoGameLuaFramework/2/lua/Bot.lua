-- Bot: the hall played without a person, for tests, the demo without a terminal and load tests.
--
-- On with the program setting "bot" = 1 (`tilehaven run --set bot=1`): it logs in through the
-- channel SDK, joins the first room, lets the table play 托管 (discard the drawn tile after
-- "bot_think_ms") for "bot_hands" hands, comes back to the hall and quits with 0 (unless
-- "bot_quit" is 0); it quits with 1 when it cannot log in, join or finish its hands. Meanwhile
-- it keeps the frame intervals, and at the app's quit it logs one summary line: hands, table
-- messages, the frame-interval percentiles, the process's CPU time since the bot started and
-- the part of it spent in frames (the waits between frames excepted).
local Bot = {}

local function Setting(name, fallback)
  return tonumber(ProgramSettings.Get(name)) or fallback
end

function Bot.Enabled()
  return Setting("bot", 0) == 1
end

local hands, sent, received = 0, 0, 0
local intervals, last = {}, nil
local cpuAtStart, frameCpuAtStart = 0, 0

local function Measure()
  local now = Engine.Time.realtimeSinceStartup
  if last then intervals[#intervals + 1] = now - last end
  last = now
end

-- Quits with 1 a second later, so that what the hall shows is seen first.
local function GiveUp(why)
  printError("bot: " .. why)
  StartCoroutine(function()
    WaitForSeconds(1)
    Engine.Application.Quit(1)
  end)
end

-- Drives the hall view `hall` (HallView) through the whole flow.
function Bot.Play(hall)
  printWarning("bot: playing")
  cpuAtStart, frameCpuAtStart = os.clock(), Engine.Time.frameCpuTime
  UpdateBeat:Add(Measure)
  Bot.hands = Setting("bot_hands", 1)
  StartCoroutine(function()
    WaitForSeconds(0.5)
    -- Off Android there is no channel SDK: the bot plays as a guest.
    if tostring(Engine.Application.platform) == "Android" then
      hall:OnBtnLoginClick()
      local giveUp = Engine.Time.time + 10
      while not hall.user and Engine.Time.time < giveUp do Yield() end
      if not hall.user then return GiveUp("no login answer in 10 s (android.login_answer)") end
    end
    WaitForSeconds(0.5)
    local room = hall.rooms[1]
    hall:JoinRoom(room.number, room.name, {think = Setting("bot_think_ms", 300) / 1000, hands = Bot.hands})
    while hall.joining and not hall.atTable do Yield() end
    if not hall.atTable then GiveUp("the table could not be joined") end
  end)
end

-- The table is left: back in the hall.
function Bot.Back(summary)
  hands, sent, received = hands + summary.hands, sent + summary.sent, received + summary.received
  printWarning(("bot: back in the hall after %d hands"):format(summary.hands))
  if summary.hands < Bot.hands then return GiveUp(("left the table after %d of %d hands"):format(summary.hands, Bot.hands)) end
  if Setting("bot_quit", 1) == 0 then return end
  StartCoroutine(function()
    WaitForSeconds(1)
    Engine.Application.Quit(0)
  end)
end

local function Percentile(sorted, p)
  if #sorted == 0 then return 0 end
  return sorted[math.max(1, math.ceil(#sorted * p))] * 1000
end

-- One line for load tests (scripts/loadtest reads it from every client's log).
function Bot.Summary()
  local open = package.loaded["MahjongTable:TableView"]
  local live = open and open.CurrentSummary() or {hands = 0, sent = 0, received = 0}
  hands, sent, received = hands + live.hands, sent + live.sent, received + live.received
  table.sort(intervals)
  printWarning(("bot: summary hands=%d sent=%d received=%d frames=%d frame_ms p50=%.1f p90=%.1f p99=%.1f max=%.1f cpu_s=%.3f frame_cpu_s=%.3f"):format(
    hands, sent, received, #intervals, Percentile(intervals, 0.5), Percentile(intervals, 0.9), Percentile(intervals, 0.99),
    Percentile(intervals, 1), os.clock() - cpuAtStart, Engine.Time.frameCpuTime - frameCpuAtStart))
end

return Bot
