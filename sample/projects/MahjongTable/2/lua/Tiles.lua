-- Tiles: the names of the table's tile numbers (sample/proto/table.proto).
local Tiles = {}

local RANKS = {"一", "二", "三", "四", "五", "六", "七", "八", "九"}
local SUITS = {[0] = "万", [1] = "筒", [2] = "条"}
local HONOURS = {"东", "南", "西", "北", "中", "发", "白"}

function Tiles.Name(tile)
  if tile >= 31 then return HONOURS[tile - 30] or "?" end
  local suit, rank = math.floor(tile / 10), tile % 10
  if not SUITS[suit] or rank < 1 then return "?" end
  return RANKS[rank] .. SUITS[suit]
end

function Tiles.Names(tiles)
  local names = {}
  for i, tile in ipairs(tiles) do names[i] = Tiles.Name(tile) end
  return table.concat(names, " ")
end

return Tiles
