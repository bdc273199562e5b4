// ISpawnShow: a component on a pooled object's root that reveals a copy taken from the queue.
//
// The pools know nothing of Lua; the Lua-bound behaviour implements this so that a copy whose
// Lua table has a "Show" function is revealed by Lua instead of being activated by the pool.
#pragma once

class ISpawnShow {
 public:
  virtual ~ISpawnShow() = default;
  // Reveals the inactive copy; false when there is nothing to reveal it with (the pool then
  // activates the copy itself).
  virtual bool ShowOnSpawn() = 0;
};
