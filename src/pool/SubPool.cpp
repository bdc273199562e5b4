// SubPool: spawning from the queue or the template, recycling and clearing.
#include "pool/SubPool.h"

#include <stdexcept>
#include <utility>

#include "platform/bundle/tree_assets.h"
#include "platform/scene_object.h"
#include "pool/IReuseable.h"
#include "pool/ISpawnShow.h"
#include "pool/ObjectPoolManager.h"

using tilehaven::SceneObject;
using tilehaven::Transform;

// Copies move between the scene and the queue `views`, which holds handles, not owning pointers.
// UnSpawn appends at the back and TakeOldest removes from the front, so the longest-waiting copy
// is reused first. A queued object can be destroyed from outside, so both paths drop dead entries
// before relying on the queue.
SubPool::SubPool(const std::string& projectName, std::string name, std::shared_ptr<const tilehaven::ObjectTemplate> prefab,
                 std::int32_t pool_max_count)
    : name(std::move(name)), prefab(std::move(prefab)) {
  SceneObject& holder = SceneObject::Create(this->name, &ObjectPoolManager::ProjectHolder(projectName));
  holder.transform().localPosition = {};
  parent = holder.transform().handle<Transform>();
  this->pool_max_count = pool_max_count;
  if (pool_max_count == 0) throw std::invalid_argument("pool_max_count is zero!");
}

SceneObject* SubPool::Spawn(Transform* newParent) {
  SceneObject* object = TakeOldest();
  if (object != nullptr) {
    auto* show = object->GetComponent<ISpawnShow>();
    if (show == nullptr || !show->ShowOnSpawn()) object->SetActive(true);
  } else if (prefab != nullptr && prefab->valid()) {
    // A template whose bundle was unloaded with its objects is gone, as if it were none.
    object = prefab->Instantiate(nullptr);
  }
  if (object == nullptr) return nullptr;
  // OnSpawn runs while a recycled copy still sits under the holder; the new parent is set only
  // afterwards.
  if (auto* reuseable = object->GetComponent<IReuseable>()) reuseable->OnSpawn();
  object->transform().SetParent(newParent);
  return object;
}

void SubPool::UnSpawn(SceneObject& obj) {
  // Dead entries go first so they do not use up capacity: with a maximum of 2 and two entries, one
  // of them destroyed, the count falls to 1 and `obj` is still queued.
  ForgetDestroyed();
  // The signed cast keeps a negative maximum negative; compared as unsigned, -1 would become huge
  // and the queue would never count as full.
  if (static_cast<std::int64_t>(views.size()) >= pool_max_count) {
    tilehaven::Destroy(obj);
    return;
  }
  obj.transform().SetParent(parent.get());
  obj.SetActive(false);
  views.push_back(obj.handle());
  if (auto* reuseable = obj.GetComponent<IReuseable>()) reuseable->OnUnSpawn();
}

void SubPool::Clear() {
  // The member queue is emptied before the first Destroy, so the loop runs over a detached list.
  for (const auto& view : std::exchange(views, {})) {
    if (SceneObject* object = view.get()) tilehaven::Destroy(*object);
  }
  if (Transform* holder = parent.get()) tilehaven::Destroy(holder->sceneObject());
}

SceneObject* SubPool::TakeOldest() {
  while (!views.empty()) {
    SceneObject* object = views.front().get();
    views.pop_front();
    if (object != nullptr && !object->destroyed()) return object;
  }
  return nullptr;
}

void SubPool::ForgetDestroyed() {
  std::erase_if(views, [](const tilehaven::Handle<SceneObject>& view) { return view.get() == nullptr || view->destroyed(); });
}
