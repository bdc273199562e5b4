// OrvoABManager for Lua: the façade's statics, the tools, the verdicts and the requests.
#include "lua_host/registrations/resource_manager_binding.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_assets.h"
#include "lua_host/registrations/operation_record_binding.h"
#include "platform/bundle/asset_bundle.h"
#include "resources/AssetBundleManager.h"
#include "resources/ObjectKind.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ServerFilePath.h"
#include "resources/records/CheckUpdateResult.h"
#include "resources/requests/CheckResUpdateRequest.h"
#include "resources/requests/CheckResUpdatesRequest.h"
#include "resources/requests/DownloadOneAssetBundleRequest.h"
#include "resources/requests/ExtractResRequest.h"
#include "resources/requests/FileMD5Request.h"
#include "resources/requests/GetProjectDependenciesRequest.h"
#include "resources/requests/InitializeRequest.h"
#include "resources/requests/IsHaveBuiltInResRequest.h"
#include "resources/requests/LoadAllAssetBundlesRequest.h"
#include "resources/requests/LoadAssetBundleRequest.h"
#include "resources/requests/LoadAssetRequest.h"
#include "resources/requests/LoadAssetsRequest.h"
#include "resources/requests/ReadyResRequest.h"
#include "resources/requests/UpdateOrDownloadResRequest.h"

namespace tilehaven::lua {
namespace {

using OrvoABManager::AssetBundleManager;
using OrvoABManager::ObjectKind;

// The kind behind a Lua type object: the class's Lua name is the kind's full name.
const ObjectKind& KindOf(const LuaClass& type) {
  // The lookup uses the class's luaName, while the error below reports its fullName. A class works
  // here only if an ObjectKind is registered under exactly that name.
  const ObjectKind* kind = ObjectKind::Find(type.info->luaName);
  if (kind == nullptr) throw ScriptError("no object kind is registered for the class " + type.info->fullName);
  // Returns a reference to the registered kind, not a copy, after the null case has been turned
  // into a script error.
  return *kind;
}

// Copies out: a profile read from Lua never changes the manager's own.
std::shared_ptr<OrvoABManager::Profile> ProfileOf(const std::string& projectName) {
  // GetProfile yields an empty optional when there is no profile for the project; that becomes a
  // null pointer rather than an error, so scripts should test the result.
  std::optional<OrvoABManager::Profile> profile = AssetBundleManager::GetProfile(projectName);
  return profile ? std::make_shared<OrvoABManager::Profile>(*profile) : nullptr;
}

// AssetBundles: project name -> { bundle id -> open bundle }, a snapshot made on each read.
class OpenBundlesProperty final : public PropertyEntry {
 public:
  // The property is static, so it is read on the class itself and needs no manager object.
  OpenBundlesProperty() {
    name = "AssetBundles";
    isStatic = true;
  }
  // The object pointer is ignored because the property is static. The function is noexcept, so the
  // work runs inside Guarded: an exception leaving Get itself would end the program.
  int Get(lua_State* L, void*) noexcept override {
    return Guarded(L, [L] {
      // This outer table stays at the bottom while the loops run and is what Lua finally receives.
      // Changing it in a script has no effect on the manager's open bundles.
      lua_newtable(L);
      for (const auto& [project, bundles] : AssetBundleManager::AssetBundles()) {
        // One inner table per project; a project with no open bundles still appears, with an empty
        // table.
        lua_newtable(L);
        for (const auto& [id, bundle] : bundles) {
          PushResult<const std::shared_ptr<AssetBundle>&>(L, bundle);
          // The pushed bundle is on top and the inner table just below it, hence index -2.
          // lua_setfield pops the bundle, so the inner table is on top again for the next round.
          lua_setfield(L, -2, id.c_str());
        }
        // With the inner loop finished, the inner table is on top and the outer one at -2. This
        // call stores and pops the inner table, leaving the stack balanced for the next project.
        lua_setfield(L, -2, project.c_str());
      }
      // One value is returned, the outer table.
      return 1;
    });
  }
  int Set(lua_State* L, void*, int) noexcept override {
    // The explicit int return type is needed because the body only throws; without it the lambda's
    // return type would be deduced as void, unlike the other guarded bodies.
    return Guarded(L, [&]() -> int { throw ScriptError("property '" + name + "' of " + owner->fullName + " is read-only"); });
  }
};

// Adds the loading functions to the builder that RegisterManager created, so they end up on the
// same Lua class. The builder is passed by reference because entries are added to that one
// registration.
void RegisterLoading(Class<AssetBundleManager>& manager) {
  // Functions taking an asset type receive a Lua class object from the script, which
  // AssetTypeOfClass converts before the manager is called. Without an argument
  // UnLoadAllAssetBundles gets true, and GetAssetBundlePath gets an empty string for its last
  // parameter.
  manager.Static("GetAssetBundleSuffix", &AssetBundleManager::GetAssetBundleSuffix)
      .Static("IsLoadedAssetBundle", &AssetBundleManager::IsLoadedAssetBundle)
      .Static("LoadAllAssetBundles", &AssetBundleManager::LoadAllAssetBundles)
      .Static("UnLoadAssetBundle", &AssetBundleManager::UnLoadAssetBundle)
      .Static("UnLoadAllAssetBundles", WithDefaults(&AssetBundleManager::UnLoadAllAssetBundles, true))
      .Static("GetAssetBundlePath", WithDefaults(&AssetBundleManager::GetAssetBundlePath, std::string()))
      .Static("GetAssetBundleDependences", &AssetBundleManager::GetAssetBundleDependences)
      .Static("LoadAsset", [](const std::string& p, const std::string& b, const std::string& a,
                              LuaClass type) { return AssetBundleManager::LoadAsset(p, b, a, AssetTypeOfClass(type)); })
      .Static("LoadAssetAsync", [](const std::string& p, const std::string& b, const std::string& a,
                                   LuaClass type) { return AssetBundleManager::LoadAssetAsync(p, b, a, AssetTypeOfClass(type)); })
      .Static("LoadAssetWithSubAssets",
              [](const std::string& p, const std::string& b, const std::string& a, LuaClass type) {
                // The synchronous form returns its result directly; the Async form below takes the
                // same arguments and converts the type in the same way.
                return AssetBundleManager::LoadAssetWithSubAssets(p, b, a, AssetTypeOfClass(type));
              })
      .Static("LoadAssetWithSubAssetsAsync",
              [](const std::string& p, const std::string& b, const std::string& a, LuaClass type) {
                return AssetBundleManager::LoadAssetWithSubAssetsAsync(p, b, a, AssetTypeOfClass(type));
              })
      .Static(
          "LoadAllAssets", [](const std::string& p, const std::string& b) { return AssetBundleManager::LoadAllAssets(p, b); },
          [](const std::string& p, const std::string& b, LuaClass type) {
            // The overload with a type argument converts it; the two-argument one above calls the
            // manager's untyped version. The asynchronous pair below follows the same pattern.
            return AssetBundleManager::LoadAllAssets(p, b, AssetTypeOfClass(type));
          })
      .Static(
          "LoadAllAssetsAsync", [](const std::string& p, const std::string& b) { return AssetBundleManager::LoadAllAssetsAsync(p, b); },
          [](const std::string& p, const std::string& b, LuaClass type) {
            return AssetBundleManager::LoadAllAssetsAsync(p, b, AssetTypeOfClass(type));
          })
      .Static("LoadScene", &AssetBundleManager::LoadScene)
      .Static("LoadSceneAsync", &AssetBundleManager::LoadSceneAsync);
}

void RegisterManager(lua_State* L) {
  Class<AssetBundleManager> manager(L, "OrvoABManager.AssetBundleManager");
  // ReadyRes, UpdateOrDownloadRes and ExtractRes each have two overloads: one takes a project
  // name, the other the outcome of an earlier update check. ReadyRes expects a list of results,
  // the other two a single one. GetProfile goes through ProfileOf, so scripts get a copy, and
  // SetGetProjectVersion needs a class that KindOf can resolve.
  manager.Constructor<>()
      .Static("InitializeAsync", &AssetBundleManager::InitializeAsync)
      .Static("CheckResUpdates", &AssetBundleManager::CheckResUpdates)
      .Static("CheckResUpdate", &AssetBundleManager::CheckResUpdate)
      .Static("IsHaveBuiltInRes", &AssetBundleManager::IsHaveBuiltInRes)
      .Static(
          "ReadyRes", [](const std::string& p) { return AssetBundleManager::ReadyRes(p); },
          [](const std::vector<std::shared_ptr<OrvoABManager::CheckUpdateResult>>& results) {
            // The lambda spells out the list type, so the right C++ overload is chosen; the same
            // reason applies to the string lambdas beside it.
            return AssetBundleManager::ReadyRes(results);
          })
      .Static(
          "UpdateOrDownloadRes", [](const std::string& p) { return AssetBundleManager::UpdateOrDownloadRes(p); },
          [](const std::shared_ptr<OrvoABManager::CheckUpdateResult>& result) { return AssetBundleManager::UpdateOrDownloadRes(result); })
      .Static(
          "ExtractRes", [](const std::string& p) { return AssetBundleManager::ExtractRes(p); },
          [](const std::shared_ptr<OrvoABManager::CheckUpdateResult>& result) { return AssetBundleManager::ExtractRes(result); })
      .Static("DownloadOneAssetBundle", &AssetBundleManager::DownloadOneAssetBundle)
      .Static("IsHaveResOnLocal", &AssetBundleManager::IsHaveResOnLocal)
      .Static("SetGetProjectVersion", [](LuaClass type) { AssetBundleManager::SetGetProjectVersion(KindOf(type)); })
      .Static("SetServerFilePath", &AssetBundleManager::SetServerFilePath)
      .Static("GetProjectDependencies", &AssetBundleManager::GetProjectDependencies)
      .Static("GetProjectCacheSize", &AssetBundleManager::GetProjectCacheSize)
      .Static("ClearProjectCache", &AssetBundleManager::ClearProjectCache)
      .Static("SetProjectUpdateUrl", WithDefaults(&AssetBundleManager::SetProjectUpdateUrl, std::string()))
      .Static("GetProfile", WithDefaults(&ProfileOf, std::string()))
      .StaticReadOnly("ServerFilePath", [] { return AssetBundleManager::ServerFilePath(); })
      .StaticReadOnly("isInited", [] { return AssetBundleManager::isInited(); })
      .Member(std::make_unique<OpenBundlesProperty>());
  // The builder is still the same one here, so the loading functions join the entries added above.
  RegisterLoading(manager);
}

void RegisterTools(lua_State* L) {
  using OrvoABManager::OrvoABTools;
  // BuildInDataPath accepts one or two strings, each through its own lambda. IsBaseByClass and
  // IsImpInterface run both arguments through KindOf, so a class without a registered kind raises
  // a script error instead of returning false.
  Class<OrvoABTools>(L, "OrvoABManager.OrvoABTools")
      .Constructor<>()
      .Static("DataPath", &OrvoABTools::DataPath)
      .Static(
          "BuildInDataPath", [](const std::string& p) { return OrvoABTools::BuildInDataPath(p); },
          [](const std::string& p, const std::string& f) { return OrvoABTools::BuildInDataPath(p, f); })
      .Static("LocalResPath", &OrvoABTools::LocalResPath)
      .Static("GetCurrentPlatformName", &OrvoABTools::GetCurrentPlatformName)
      .Static("md5", [](const std::string& source) { return OrvoABTools::md5(source); })
      .Static("md5file", [](const std::string& file) { return OrvoABTools::md5file(file); })
      .Static("CaculateFileMD5", &OrvoABTools::CaculateFileMD5)
      .Static("IsBaseByClass", [](LuaClass source, LuaClass target) { return OrvoABTools::IsBaseByClass(KindOf(source), KindOf(target)); })
      .Static("IsImpInterface",
              [](LuaClass source, LuaClass target) { return OrvoABTools::IsImpInterface(KindOf(source), KindOf(target)); });
}

// BundleInfo is not a Lua class: Lua holds the entries as plain objects, copies of the result's.
using BundleList = std::optional<std::vector<std::shared_ptr<OrvoABManager::BundleInfo>>>;
// Getter of need_update_bundles. It works with SetBundles as a pair: reading hands out copies, and
// assigning copies them back.
BundleList BundlesOf(const OrvoABManager::CheckUpdateResult& result) {
  // An absent list stays absent and is kept distinct from a list with no entries, which goes on to
  // return an empty vector.
  if (!result.need_update_bundles) return std::nullopt;
  std::vector<std::shared_ptr<OrvoABManager::BundleInfo>> list;
  // Every entry is a fresh copy, so editing one in Lua does not alter the result. To change the
  // result, a script reads the list, edits it and assigns the whole list back.
  for (const auto& bundle : *result.need_update_bundles) list.push_back(std::make_shared<OrvoABManager::BundleInfo>(bundle));
  return list;
}
// Setter of need_update_bundles; the entries are copied by value, so later edits to the script's
// objects do not reach the result.
void SetBundles(OrvoABManager::CheckUpdateResult& result, const BundleList& bundles) {
  if (!bundles) {
    // Assigning no list clears the optional, after which BundlesOf again reports it as absent.
    result.need_update_bundles.reset();
    return;
  }
  // The new list is built aside and stored only once complete, so a failure halfway leaves the
  // result's old list untouched.
  std::vector<OrvoABManager::BundleInfo> list;
  for (const auto& bundle : *bundles) {
    // A null entry cannot be copied, so it is rejected before the dereference on the next line.
    // With three entries of which the second is nil, the error is raised after one copy and
    // nothing is stored.
    if (bundle == nullptr) throw ScriptError("need_update_bundles: an entry is nil");
    list.push_back(*bundle);
  }
  // Replaces the former list as a whole; nothing is merged with the earlier entries.
  result.need_update_bundles = std::move(list);
}

void RegisterVerdicts(lua_State* L) {
  using OrvoABManager::UpdateType;
  // Names and enumerators are paired one by one, so reordering the C++ enum does not change what
  // scripts see under a name.
  Enum<UpdateType>(L, "OrvoABManager.UpdateType")
      .Value("Update", UpdateType::Update)
      .Value("Download", UpdateType::Download)
      .Value("DownloadZip", UpdateType::DownloadZip)
      .Value("ExtractLocal", UpdateType::ExtractLocal)
      .Value("DontNeedUpdate", UpdateType::DontNeedUpdate)
      .Value("Error", UpdateType::Error);

  using OrvoABManager::CheckUpdateResult;
  // Most members are bound directly, but need_update_bundles needs BundlesOf and SetBundles to
  // convert between the stored values and the shared objects Lua holds. ToString appears twice:
  // once as a method scripts call by name, and once as the builder's own string conversion, both
  // giving the same text.
  Class<CheckUpdateResult>(L, "OrvoABManager.CheckUpdateResult")
      .Constructor<std::string>()
      .Method("ToString", &CheckUpdateResult::ToString)
      .Field("updateType", &CheckUpdateResult::updateType)
      .Field("updateSize", &CheckUpdateResult::updateSize)
      .Field("message", &CheckUpdateResult::message)
      .Field("projectName", &CheckUpdateResult::projectName)
      .Property("need_update_bundles", &BundlesOf, &SetBundles)
      .Field("version", &CheckUpdateResult::version)
      .Field("updateDate", &CheckUpdateResult::updateDate)
      .ToString([](const CheckUpdateResult& result) { return result.ToString(); });
}

// A request class over its operation record; Lua's New makes one that nothing runs.
template <class Request>
Class<Request> RegisterRequest(lua_State* L, const std::string& fullName) {
  // The operation record must be registered before the request, since the request names it as its
  // base two lines below. The record supplies isDone, progress, error, keepWaiting and completed
  // to every request class made here.
  RegisterOperationRecord<Request>(L, fullName);
  Class<Request> request(L, fullName);
  // The word template is required because the builder's type depends on Request; without it the
  // compiler would read the angle bracket as a comparison. The constructor needs Request to be
  // default constructible.
  request.template Base<OrvoABManager::CustomAsyncOperation<Request>>().Constructor([] { return std::make_shared<Request>(); });
  // Returns the builder so that the caller can chain the members specific to its request.
  return request;
}

// Each line registers a record and a request class, then adds only what that request has beyond
// the common operation members. Those extra members are read-only for Lua.
void RegisterRequests(lua_State* L) {
  using namespace OrvoABManager;
  RegisterRequest<LoadAssetRequest>(L, "OrvoABManager.LoadAssetRequest").ReadOnly("asset", &LoadAssetRequest::asset);
  RegisterRequest<LoadAssetsRequest>(L, "OrvoABManager.LoadAssetsRequest").ReadOnly("assets", &LoadAssetsRequest::assets);
  RegisterRequest<LoadAssetBundleRequest>(L, "OrvoABManager.LoadAssetBundleRequest")
      .ReadOnly("assetBundle", &LoadAssetBundleRequest::assetBundle);
  // Nothing is chained here, so this request offers only the members inherited from its record.
  RegisterRequest<LoadAllAssetBundlesRequest>(L, "OrvoABManager.LoadAllAssetBundlesRequest");
  // The lambda returns the member by value, so Lua reads whatever the request holds at that
  // moment; before a result is set, that is its initial value.
  RegisterRequest<CheckResUpdateRequest>(L, "OrvoABManager.CheckResUpdateRequest")
      .ReadOnly("result", [](const CheckResUpdateRequest& request) { return request.result; });
  RegisterRequest<CheckResUpdatesRequest>(L, "OrvoABManager.CheckResUpdatesRequest")
      .ReadOnly("results", [](const CheckResUpdatesRequest& request) { return request.results; });
  RegisterRequest<DownloadOneAssetBundleRequest>(L, "OrvoABManager.DownloadOneAssetBundleRequest")
      .ReadOnly("CurrentSpeed", &DownloadOneAssetBundleRequest::CurrentSpeed)
      .ReadOnly("updateType", &DownloadOneAssetBundleRequest::updateType);
  RegisterRequest<ExtractResRequest>(L, "OrvoABManager.ExtractResRequest")
      .ReadOnly("CurrentExtractFile", &ExtractResRequest::CurrentExtractFile);
  // CurrentSpeed and CurrentSpeedFormatStr are separate getters, as are the downloaded and needed
  // sizes, so a progress display reads each one anew when it refreshes.
  RegisterRequest<ReadyResRequest>(L, "OrvoABManager.ReadyResRequest")
      .ReadOnly("updateType", &ReadyResRequest::updateType)
      .ReadOnly("currentProjectName", &ReadyResRequest::currentProjectName)
      .ReadOnly("CurrentSpeed", &ReadyResRequest::CurrentSpeed)
      .ReadOnly("CurrentSpeedFormatStr", &ReadyResRequest::CurrentSpeedFormatStr)
      .ReadOnly("DownloadedSize", &ReadyResRequest::DownloadedSize)
      .ReadOnly("NeedDownloadedSize", &ReadyResRequest::NeedDownloadedSize);
  RegisterRequest<UpdateOrDownloadResRequest>(L, "OrvoABManager.UpdateOrDownloadResRequest")
      .ReadOnly("CurrentSpeed", &UpdateOrDownloadResRequest::CurrentSpeed)
      .ReadOnly("CurrentSpeedFormatStr", &UpdateOrDownloadResRequest::CurrentSpeedFormatStr)
      .ReadOnly("DownloadedSize", &UpdateOrDownloadResRequest::DownloadedSize)
      .ReadOnly("NeedDownloadedSize", &UpdateOrDownloadResRequest::NeedDownloadedSize);
}

void RegisterConstants(lua_State* L) {
  using OrvoABManager::OrvoABConst;
  // Each constant is wrapped in a getter that builds a std::string on every read, and
  // StaticReadOnly gives scripts no way to assign it. Note that this class is registered without
  // the OrvoABManager prefix the others here carry.
  Class<OrvoABConst>(L, "OrvoABConst")
      .Constructor<>()
      .StaticReadOnly("version", [] { return std::string(OrvoABConst::version); })
      .StaticReadOnly("profile_setting", [] { return std::string(OrvoABConst::profile_setting); })
      .StaticReadOnly("project_build_info", [] { return std::string(OrvoABConst::project_build_info); })
      .StaticReadOnly("project_version", [] { return std::string(OrvoABConst::project_version); });
}

}  // namespace

// Runs the groups of registrations one after another on the same Lua state. The order that matters
// for base classes lies inside RegisterRequest, which handles each record and its request
// together.
void RegisterResourceManager(lua_State* L) {
  RegisterManager(L);
  RegisterTools(L);
  RegisterVerdicts(L);
  RegisterRequests(L);
  RegisterConstants(L);
}

}  // namespace tilehaven::lua
