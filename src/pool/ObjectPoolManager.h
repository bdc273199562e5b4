// ObjectPoolManager: pools of reusable copies of bundle templates, per project and template.
//
// One manager component lives on the persistent object "ObjectPoolManager", made by the first
// Instance() call. Under it lies one holder object per project and under that one holder per
// pool, where recycled copies wait inactive. The maps are process-wide and outlive the
// component: `pools` (project -> pool name -> pool) and `obj_assets` (every copy handed out and
// not recycled yet -> the AssetInfo of its template), so that UnSpawn needs only the object.
// Templates load synchronously through the resource manager.
//
// obj_assets holds its objects weakly: an entry of a copy destroyed by other code instead of
// being recycled is dropped by the next sweep, which runs when the map has doubled since the
// last one, so such copies never pin memory for the process's life.
//
// Misuse throws: a second manager waking ("检测到场景中有多个 ObjectPoolManager!") and a pool
// made with a maximum of 0 ("pool_max_count is zero!"). Recycling into a missing pool is a
// console error; clearing a missing project or pool a console warning.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/handle.h"
#include "pool/AssetInfo.h"
#include "pool/SubPool.h"

namespace tilehaven {
class SceneObject;
class Transform;
}  // namespace tilehaven

class ObjectPoolManager : public tilehaven::Component {
 public:
  using ProjectPools = std::map<std::string, std::unique_ptr<SubPool>, std::less<>>;
  using ObjAssets = std::map<std::weak_ptr<tilehaven::SceneObject>, AssetInfo, std::owner_less<>>;

  std::string typeName() const override { return "ObjectPoolManager"; }

  // The manager, made with its object on first use.
  static ObjectPoolManager* Instance();

  // "{bundleName}_{assetName}".
  static std::string PoolName(const std::string& bundleName, const std::string& assetName);
  // A ready copy under `parent` (none: a root object), or none when the template cannot be
  // loaded and the pool is empty. `pool_max_count` counts only when the pool is made.
  static tilehaven::SceneObject* Spawn(const std::string& projectName, const std::string& bundleName, const std::string& assetName,
                                       tilehaven::Transform* parent = nullptr, std::int32_t pool_max_count = 20);
  // Back into its pool, or destroyed when the pool is full. Objects the pools did not hand out
  // (or took back already) are left as they are.
  static void UnSpawn(tilehaven::SceneObject* obj);
  // Empties every pool of the project; its holder and its entry stay for later pools.
  static void ClearPool(const std::string& projectName);
  // Empties and removes one pool (`viewName` as PoolName makes it).
  static void ClearPool(const std::string& projectName, const std::string& viewName);

  static void AddObjAssetMap(tilehaven::SceneObject& obj, const AssetInfo& info);
  // Empty for an object that is not recorded.
  static AssetInfo GetAssetInfoByObj(const tilehaven::SceneObject* obj);
  static void RemoveAssetInfo(const tilehaven::SceneObject& obj);

  // The holder object of a project under the manager's object, made when it is missing.
  static tilehaven::Transform& ProjectHolder(const std::string& projectName);

  static std::map<std::string, ProjectPools, std::less<>> pools;
  static ObjAssets obj_assets;

  // Forgets the manager and both maps (the process reset).
  static void Reset();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static void PruneObjAssets();

  static tilehaven::Handle<ObjectPoolManager> _instance;
};
