// ObjectPoolManager for Lua: the global component class, reached through ObjectPoolManager.Instance.
#include "lua_host/registrations/pool_binding.h"

#include <cstdint>
#include <string>

#include "lua_host/binding/class_builder.h"
#include "pool/ObjectPoolManager.h"

namespace tilehaven::lua {

// The operations work on the process-wide pools; Lua calls them on the manager
// (ObjectPoolManager.Instance:Spawn(...)).
void RegisterObjectPoolManager(lua_State* L) {
  using Manager = ObjectPoolManager;
  // The wrapped pool functions are static in C++, so each lambda takes a Manager it ignores; that
  // parameter is what allows the colon call. ClearPool has two overloads, for a whole project or
  // for one view of it.
  Class<Manager>(L, "ObjectPoolManager")
      .Base<Component>()
      .Method("PoolName", [](const Manager&, const std::string& bundleName,
                             const std::string& assetName) { return Manager::PoolName(bundleName, assetName); })
      .Method("Spawn", WithDefaults(
                           [](const Manager&, const std::string& projectName, const std::string& bundleName, const std::string& assetName,
                              Transform* parent, std::int32_t pool_max_count) {
                             // Parent and pool_max_count are optional: Spawn with just the three
                             // names passes a null parent and a maximum of 20. A script that wants
                             // another maximum has to give the parent too, as defaults fill in
                             // from the end.
                             return Manager::Spawn(projectName, bundleName, assetName, parent, pool_max_count);
                           },
                           nullptr, 20))
      .Method("UnSpawn", [](const Manager&, SceneObject* obj) { Manager::UnSpawn(obj); })
      .Method(
          "ClearPool", [](const Manager&, const std::string& projectName) { Manager::ClearPool(projectName); },
          [](const Manager&, const std::string& projectName, const std::string& viewName) { Manager::ClearPool(projectName, viewName); })
      .StaticReadOnly("Instance", [] { return Manager::Instance(); });
}

}  // namespace tilehaven::lua
