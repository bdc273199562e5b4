-- RoomItem: the class of a pooled room item; pressing it joins its table. A copy the pool
-- hands out again is revealed by Show instead of being activated by the pool.
local RoomItem = {fromPool = 0}
RoomItem.__index = RoomItem

function RoomItem.new()
  return setmetatable({}, RoomItem)
end

-- `onJoin(number, name)` is called when the item is pressed.
function RoomItem:SetRoom(name, number, onJoin)
  self.label.text = name
  self.number, self.name, self.onJoin = number, name, onJoin
end

function RoomItem:OnClick()
  if self.onJoin then self.onJoin(self.number, self.name) end
end

function RoomItem:Show()
  RoomItem.fromPool = RoomItem.fromPool + 1
  self.gameObject:SetActive(true)
end

return RoomItem
