-- RoomItem: the class of a pooled room item. A copy the pool hands out again is revealed by
-- Show instead of being activated by the pool.
local RoomItem = {fromPool = 0}
RoomItem.__index = RoomItem

function RoomItem.new()
  return setmetatable({}, RoomItem)
end

function RoomItem:SetRoom(name)
  self.label.text = name
end

function RoomItem:Show()
  RoomItem.fromPool = RoomItem.fromPool + 1
  self.gameObject:SetActive(true)
end

return RoomItem
