// ObjectPoolManager: the manager object, spawning and recycling through the pools, clearing.
#include "pool/ObjectPoolManager.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/bundle/tree_assets.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/services/console_log.h"
#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"

using tilehaven::Format;
using tilehaven::SceneObject;
using tilehaven::Transform;

std::map<std::string, ObjectPoolManager::ProjectPools, std::less<>> ObjectPoolManager::pools;
// Ordered by ownership rather than address, so a key keeps its place after its object dies and a
// new object at the same address does not match it.
ObjectPoolManager::ObjAssets ObjectPoolManager::obj_assets;
tilehaven::Handle<ObjectPoolManager> ObjectPoolManager::_instance;

namespace {

// Initialising this constant registers the reset; the comma expression only supplies a value to
// store.
const bool registered = (tilehaven::RegisterProcessReset([] { ObjectPoolManager::Reset(); }), true);

// obj_assets is swept for destroyed objects once it reaches this size, then at twice the size
// the sweep left.
constexpr std::size_t kFirstSweep = 256;
std::size_t nextSweep = kFirstSweep;

// Uses find, not operator[], so asking for an unknown project or pool adds no empty entry.
SubPool* FindPool(const std::string& projectName, const std::string& poolName) {
  auto project = ObjectPoolManager::pools.find(projectName);
  if (project == ObjectPoolManager::pools.end()) return nullptr;
  auto pool = project->second.find(poolName);
  return pool != project->second.end() ? pool->second.get() : nullptr;
}

bool Dead(const std::weak_ptr<SceneObject>& weak) {
  std::shared_ptr<SceneObject> object = weak.lock();
  return object == nullptr || object->gone();
}

}  // namespace

// ---- the manager --------------------------------------------------------------------------

ObjectPoolManager* ObjectPoolManager::Instance() {
  (void)registered;
  if (ObjectPoolManager* manager = _instance.get()) return manager;
  // The new component is not returned directly: Awake stores it in _instance, which is read back
  // below.
  SceneObject::Create("ObjectPoolManager").AddComponent<ObjectPoolManager>();
  return _instance.get();
}

void ObjectPoolManager::Awake() {
  // Thrown before _instance is assigned, so the first manager stays in charge.
  if (ObjectPoolManager* other = _instance.get(); other != nullptr && other != this) {
    throw std::logic_error("检测到场景中有多个 ObjectPoolManager!");
  }
  _instance = handle<ObjectPoolManager>();
  sceneObject().KeepAcrossSceneChanges();
}

// The holders and the queued copies die with the manager's object, so its pools go too; copies
// in use keep their entries (recycling them later finds no pool).
void ObjectPoolManager::OnDestroy() {
  // A surplus manager, such as one refused by Awake, must not clear the pools of the live one. An
  // _instance that no longer resolves still lets the cleanup run.
  if (_instance.get() != this && _instance.get() != nullptr) return;
  _instance = {};
  pools.clear();
}

void ObjectPoolManager::Reset() {
  _instance = {};
  pools.clear();
  obj_assets.clear();
  // The threshold belongs to the map just emptied; a large old value would put off the first
  // sweep.
  nextSweep = kFirstSweep;
}

Transform& ObjectPoolManager::ProjectHolder(const std::string& projectName) {
  Transform& root = Instance()->transform();
  for (Transform* child : root.children()) {
    // A destroyed holder can still be listed among the children, so it is passed over and a new
    // one made.
    if (child->name() == projectName && !child->sceneObject().destroyed()) return *child;
  }
  return SceneObject::Create(projectName, &root).transform();
}

// ---- spawning and recycling ---------------------------------------------------------------

std::string ObjectPoolManager::PoolName(const std::string& bundleName, const std::string& assetName) {
  return Format("{0}_{1}", bundleName, assetName);
}

// Finds or makes the project entry and then the pool, takes a copy from the pool and records where
// it came from. That record is what UnSpawn relies on.
SceneObject* ObjectPoolManager::Spawn(const std::string& projectName, const std::string& bundleName, const std::string& assetName,
                                      Transform* parent, std::int32_t pool_max_count) {
  AssetInfo info{projectName, bundleName, assetName};
  auto project = pools.find(projectName);
  if (project == pools.end()) {
    project = pools.emplace(projectName, ProjectPools{}).first;
    ProjectHolder(projectName);
  }
  std::string poolName = PoolName(bundleName, assetName);
  auto pool = project->second.find(poolName);
  if (pool == project->second.end()) {
    // A template that does not load gives none: the pool then only hands out what it is given back.
    std::shared_ptr<const tilehaven::ObjectTemplate> prefab =
        OrvoABManager::AssetBundleManager::LoadAsset<tilehaven::ObjectTemplate>(projectName, bundleName, assetName);
    // Built before it is put in the map, so a throwing constructor leaves no null pool behind.
    auto made = std::make_unique<SubPool>(projectName, poolName, std::move(prefab), pool_max_count);
    pool = project->second.emplace(poolName, std::move(made)).first;
  }
  SceneObject* object = pool->second->Spawn(parent);
  // UnSpawn removes the record, so a reused copy is recorded anew here; a copy that still has one
  // keeps it.
  if (object != nullptr && GetAssetInfoByObj(object).IsEmpty()) AddObjAssetMap(*object, info);
  return object;
}

void ObjectPoolManager::UnSpawn(SceneObject* obj) {
  if (obj == nullptr || obj->destroyed()) return;
  // A copy, not a reference into obj_assets, because the entry is erased at the end.
  AssetInfo info = GetAssetInfoByObj(obj);
  // No record means the object was not handed out or is already back; this keeps a second UnSpawn
  // from queueing it twice.
  if (info.IsEmpty()) return;
  std::string poolName = PoolName(info.bundleName, info.assetName);
  SubPool* pool = FindPool(info.projectName, poolName);
  // Happens for copies still in use when their pool was cleared. The object and its record are
  // left alone.
  if (pool == nullptr) {
    tilehaven::ConsoleLog::Error(Format("view:{0} 回收失败! 不存在改对象池中!", poolName));
    return;
  }
  pool->UnSpawn(*obj);
  RemoveAssetInfo(*obj);
}

void ObjectPoolManager::ClearPool(const std::string& projectName) {
  auto project = pools.find(projectName);
  if (project == pools.end()) {
    tilehaven::ConsoleLog::Warning(Format("对象池:{0} 不存在 或 已被清空!", projectName));
    return;
  }
  for (auto& [name, pool] : project->second) pool->Clear();
  // Only the inner map is emptied. Clearing the project again therefore finds its entry and gives
  // no warning, and the next Spawn makes new pools in it.
  project->second.clear();
}

void ObjectPoolManager::ClearPool(const std::string& projectName, const std::string& viewName) {
  if (auto project = pools.find(projectName); project != pools.end()) {
    if (auto pool = project->second.find(viewName); pool != project->second.end()) {
      pool->second->Clear();
      project->second.erase(pool);
      return;
    }
  }
  // Reached when either the project or the pool is missing; success returned above.
  tilehaven::ConsoleLog::Warning(Format("{0}:{1} 未查询到 或 已被清空!", projectName, viewName));
}

// ---- obj_assets ---------------------------------------------------------------------------

void ObjectPoolManager::AddObjAssetMap(SceneObject& obj, const AssetInfo& info) {
  // Sweeping before the insert keeps the new entry out of the sweep.
  if (obj_assets.size() >= nextSweep) PruneObjAssets();
  obj_assets.insert_or_assign(obj.weak_from_this(), info);
}

AssetInfo ObjectPoolManager::GetAssetInfoByObj(const SceneObject* obj) {
  if (obj == nullptr) return AssetInfo::Empty;
  // shared_from_this requires an object owned by a shared_ptr and throws std::bad_weak_ptr
  // otherwise. The transparent owner_less compares it with the weak keys directly.
  auto found = obj_assets.find(obj->shared_from_this());
  return found != obj_assets.end() ? found->second : AssetInfo::Empty;
}

void ObjectPoolManager::RemoveAssetInfo(const SceneObject& obj) {
  auto found = obj_assets.find(obj.shared_from_this());
  // An object without a record is simply ignored.
  if (found != obj_assets.end()) obj_assets.erase(found);
}

void ObjectPoolManager::PruneObjAssets() {
  std::erase_if(obj_assets, [](const auto& entry) { return Dead(entry.first); });
  // With 200 entries left the next sweep waits for 400; with 50 left it waits for 256, not 100.
  // Growing the threshold with the map keeps the average cost per insert low.
  nextSweep = std::max(kFirstSweep, obj_assets.size() * 2);
}
