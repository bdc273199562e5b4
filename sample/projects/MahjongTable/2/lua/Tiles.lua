-- Tiles: the names of the table's tile numbers (sample/proto/table.proto).
local Tiles = {}

local RANKS = {"一", "二", "三", "四", "五", "六", "七", "八", "九"}
local SUITS = {[0] = "万", [1] = "筒", [2] = "条"}
local HONOURS = {"东", "南", "西", "北", "中", "发", "白"}

-- Made once: a name is looked up for every tile shown or logged.
local NAMES = {}
for suit, suitName in pairs(SUITS) do
  for rank, rankName in ipairs(RANKS) do NAMES[suit * 10 + rank] = rankName .. suitName end
end
for i, name in ipairs(HONOURS) do NAMES[30 + i] = name end

function Tiles.Name(tile)
  return NAMES[tile] or "?"
end

function Tiles.Names(tiles)
  local names = {}
  for i, tile in ipairs(tiles) do names[i] = NAMES[tile] or "?" end
  return table.concat(names, " ")
end

return Tiles
