// SubPool: the pool of one template, a first-in-first-out queue of inactive copies.
//
// The copies wait, inactive, under the pool's holder object (named after the pool, under its
// project's holder). Spawning takes the oldest copy (revealed by its ISpawnShow component, else
// activated) or makes a new one from the template; recycling queues the copy unless the queue is
// full, in which case the copy is destroyed. A copy destroyed by other code while queued is
// skipped and forgotten.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/handle.h"

namespace tilehaven {
class ObjectTemplate;
class SceneObject;
class Transform;
}  // namespace tilehaven

class SubPool {
 public:
  // Makes the holder object under the project's holder. A maximum of 0 is misuse: it throws
  // "pool_max_count is zero!", and the holder stays. A negative maximum keeps no copy.
  SubPool(const std::string& projectName, std::string name, std::shared_ptr<const tilehaven::ObjectTemplate> prefab,
          std::int32_t pool_max_count);
  SubPool(const SubPool&) = delete;
  SubPool& operator=(const SubPool&) = delete;

  std::string name;

  // A copy under `parent` (none: a root object), or none when the queue is empty and there is
  // no usable template.
  tilehaven::SceneObject* Spawn(tilehaven::Transform* parent);
  void UnSpawn(tilehaven::SceneObject& obj);
  // Destroys every queued copy, then the holder.
  void Clear();

  const std::deque<tilehaven::Handle<tilehaven::SceneObject>>& Views() const { return views; }
  std::int32_t maxCount() const { return pool_max_count; }

 private:
  tilehaven::SceneObject* TakeOldest();
  void ForgetDestroyed();

  std::deque<tilehaven::Handle<tilehaven::SceneObject>> views;
  std::shared_ptr<const tilehaven::ObjectTemplate> prefab;
  tilehaven::Handle<tilehaven::Transform> parent;
  std::int32_t pool_max_count;
};
