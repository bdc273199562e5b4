// AssetBundleManager's core: initialisation, profiles, settings, version-query kinds and the
// local copy of a project.
//
// Settings made before initialisation (download URLs, the version query) are queued and
// applied, in call order, when an initialisation succeeds, after its defaults and before its
// completion handlers. A failed initialisation keeps them for the next attempt, so nothing set
// early is lost and no failure retries by itself.
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "platform/process_reset.h"
#include "platform/scene_object.h"
#include "platform/util/composite_format.h"
#include "resources/AssetBundleManager.h"
#include "resources/CoroutineStarter.h"
#include "resources/FileTools.h"
#include "resources/GetProjectVersionDefault.h"
#include "resources/OrvoABConst.h"
#include "resources/OrvoABTools.h"
#include "resources/ServerFilePath.h"
#include "resources/name_checks.h"
#include "resources/requests/InitializeRequest.h"

namespace OrvoABManager {
namespace {

struct CoreState {
  bool isInited = false;
  std::vector<Profile> profiles;
  // Not owned. Null means no query kind has been chosen, and CreateProjectVersionInstance then
  // returns null.
  const ObjectKind* getProjectVersion = nullptr;
  std::shared_ptr<IServerFilePath> serverFilePath;
  std::vector<std::function<void()>> pendingSettings;
};

// A function-local static is built on first use, so the state exists even when a static
// initialiser of another source file asks for it.
CoreState& State() {
  static CoreState state;
  return state;
}

// The comma expression registers the reset while statics are initialised and yields true. The
// reset assigns a fresh CoreState, which also drops settings still queued, so a new field is
// covered without further code.
const bool registered = (tilehaven::RegisterProcessReset([] { State() = CoreState(); }), true);

// Runs `apply` at once when initialised. Otherwise it queues the setting and makes sure an
// initialisation is under way, so callers must not expect the change to be visible when this
// returns.
void WhenInitialised(std::function<void()> apply) {
  (void)registered;
  if (State().isInited) {
    apply();
    return;
  }
  // Queue first, then start: the request's first step runs inside InitializeAsync, and an
  // initialisation finishing there must already find this setting. If one is already running, the
  // call joins it.
  State().pendingSettings.push_back(std::move(apply));
  AssetBundleManager::InitializeAsync();
}

}  // namespace

// ---- initialisation ------------------------------------------------------------------------

std::shared_ptr<InitializeRequest> AssetBundleManager::InitializeAsync() {
  return ExecuteOnlyOnceAtATime<InitializeRequest>("Initialize", []() -> std::shared_ptr<tilehaven::WaitObject> {
    // This test is reached only when no request holds the "Initialize" key. After a successful
    // initialisation the caller therefore gets either the request still held under the key or
    // null, and has to handle null.
    if (State().isInited) return nullptr;
    auto request = std::make_shared<InitializeRequest>();
    CoroutineStarter::StartRequest(request, request->Initialize());
    return request;
  });
}

bool AssetBundleManager::isInited() { return State().isInited; }

void AssetBundleManager::ApplyInitialization(std::vector<Profile> profiles) {
  CoreState& state = State();
  state.profiles = std::move(profiles);
  // Must precede the lines below: GetProfile throws while the flag is false, and a queued setting
  // that calls WhenInitialised again would be queued anew instead of applied.
  state.isInited = true;
  if (std::optional<Profile> fallback = GetProfile(); fallback && fallback->useDefaultGetProjectVersion) {
    state.getProjectVersion = &ObjectKind::Of<GetProjectVersionDefault>();
  }
  state.serverFilePath = std::make_shared<DefaultServerFilePath>();
  // The queue is moved out before it is run, so the loop walks a vector that no setting can
  // change. Running it after the defaults lets a queued SetGetProjectVersion win over
  // GetProjectVersionDefault chosen above.
  std::vector<std::function<void()>> pending = std::exchange(state.pendingSettings, {});
  for (const auto& apply : pending) apply();
}

// ---- profiles and settings -------------------------------------------------------------------

std::optional<Profile> AssetBundleManager::GetProfile(const std::string& projectName) {
  if (!State().isInited) {
    throw std::logic_error("AssetBundleManager 没有初始化!请调用 AssetBundleManager.InitializeAsync() 进行初始化!");
  }
  const std::vector<Profile>& all = State().profiles;
  if (!projectName.empty()) {
    // An exact match on ProjectName wins over the fallback, whatever the order in the list; among
    // equal names the first counts. The profile is returned as a copy, so changing it does not
    // alter the stored one.
    auto own = std::find_if(all.begin(), all.end(), [&](const Profile& profile) { return profile.ProjectName == projectName; });
    if (own != all.end()) return *own;
  }
  // The fallback is found by `name`, not by ProjectName. With one profile named "Default" and one
  // whose ProjectName is "A", a lookup of "A" gives the second and a lookup of "B" gives
  // "Default".
  auto fallback = std::find_if(all.begin(), all.end(), [](const Profile& profile) { return profile.name == "Default"; });
  if (fallback != all.end()) return *fallback;
  return std::nullopt;
}

// For callers that cannot go on without a profile: the empty result of GetProfile becomes an
// exception, and the one for a missing initialisation passes through unchanged.
Profile AssetBundleManager::RequireProfile(const std::string& projectName) {
  std::optional<Profile> profile = GetProfile(projectName);
  if (!profile) {
    throw std::logic_error(tilehaven::Format("no profile applies to project \"{0}\" and there is no \"Default\" profile", projectName));
  }
  return *std::move(profile);
}

// Hands out the live list, with no check for initialisation. ApplyInitialization replaces its
// contents, so pointers to single profiles must not be kept across it.
std::vector<Profile>& AssetBundleManager::profiles() { return State().profiles; }

void AssetBundleManager::SetProjectUpdateUrl(const std::string& url, const std::string& projectName) {
  // Both strings are captured by value because the lambda may run long after this call has
  // returned.
  WhenInitialised([url, projectName] {
    for (Profile& profile : State().profiles) {
      // An empty name changes every profile, so order matters: "u1" for all and then "u2" for "A"
      // leaves A with u2, while the reverse leaves u1 everywhere. A project without a profile of
      // its own matches nothing here and keeps using the fallback's URL.
      if (projectName.empty() || profile.ProjectName == projectName) profile.url = url;
    }
  });
}

void AssetBundleManager::SetServerFilePath(std::shared_ptr<IServerFilePath> serverFilePath) {
  if (serverFilePath == nullptr) throw std::invalid_argument("SetServerFilePath: the server path strategy is null");
  State().serverFilePath = std::move(serverFilePath);
}

// Returns a reference to the stored pointer, which follows later replacements; copy the shared_ptr
// to hold on to one strategy.
const std::shared_ptr<IServerFilePath>& AssetBundleManager::ServerFilePath() { return State().serverFilePath; }

// ---- version-query kinds ---------------------------------------------------------------------

void AssetBundleManager::SetGetProjectVersion(const ObjectKind& kind) {
  // Both checks run before anything is queued, so an unusable kind throws to the caller who passed
  // it and not later, in the middle of ApplyInitialization.
  if (!OrvoABTools::IsImpInterface(kind, ObjectKind::VersionQueryInterface())) {
    throw std::invalid_argument("类型必须实现 IGetProjectVersion 接口!");
  }
  if (!kind.canCreate()) {
    throw std::invalid_argument(tilehaven::Format(
        "the version query kind \"{0}\" cannot be created: it has no factory (an abstract class, or none to make it)", kind.fullName()));
  }
  // Only the address is stored, so the kind must outlive its use as the chosen one.
  const ObjectKind* chosen = &kind;
  WhenInitialised([chosen] { State().getProjectVersion = chosen; });
}

// The instance serves only to find its dynamic class and is not kept: each query later gets a new
// object from CreateProjectVersionInstance, without any state set on this one.
void AssetBundleManager::SetGetProjectVersion(const IGetProjectVersion* instance) {
  if (instance == nullptr) throw std::invalid_argument("getProjectVersion is null!");
  const ObjectKind* kind = ObjectKind::OfInstance(*instance);
  if (kind == nullptr) {
    throw std::invalid_argument(
        tilehaven::Format("the version query's class {0} is not a registered kind: register it with ObjectKind::Of<T>() first",
                          ObjectKind::QualifiedName(typeid(*instance))));
  }
  SetGetProjectVersion(*kind);
}

const ObjectKind* AssetBundleManager::getProjectVersion() { return State().getProjectVersion; }

std::shared_ptr<IGetProjectVersion> AssetBundleManager::CreateProjectVersionInstance() {
  const ObjectKind* kind = State().getProjectVersion;
  if (kind == nullptr) return nullptr;
  if (!kind->isComponent()) return kind->CreatePlain();
  tilehaven::SceneObject& object = tilehaven::SceneObject::Create(kind->fullName());
  // The query may still be running when the scene changes, and its object must survive that.
  object.KeepAcrossSceneChanges();
  IGetProjectVersion& query = kind->AddComponentTo(object);
  auto* component = dynamic_cast<tilehaven::Component*>(&query);
  if (component == nullptr) {
    // The object was made just above and nobody else will release it, so it is destroyed before
    // the throw.
    tilehaven::DestroyImmediate(object);
    throw std::logic_error(tilehaven::Format("the component kind \"{0}\" made a version query that is no component", kind->fullName()));
  }
  // Shares the component's ownership, so the query stays readable even if its object goes first.
  return std::shared_ptr<IGetProjectVersion>(component->shared_from_this(), &query);
}

// Undoes the scene object made by CreateProjectVersionInstance. A null or plain instance fails the
// cast and is left to its shared_ptr; a component already destroyed is skipped.
void AssetBundleManager::ReleaseProjectVersionInstance(const std::shared_ptr<IGetProjectVersion>& instance) {
  auto* component = dynamic_cast<tilehaven::Component*>(instance.get());
  if (component != nullptr && !component->destroyed()) tilehaven::Destroy(component->sceneObject());
}

// ---- the local copy of a project -------------------------------------------------------------

bool AssetBundleManager::IsHaveResOnLocal(const std::string& projectName) {
  // With an error_code the check does not throw on a file system error; such a failure reads as
  // "not there".
  std::error_code status;
  // The presence of this one file stands for the whole local copy; the bundles themselves are not
  // looked at.
  return std::filesystem::exists(OrvoABTools::LocalResPath(projectName, OrvoABConst::project_build_info), status);
}

std::int64_t AssetBundleManager::GetProjectCacheSize(const std::string& projectName) {
  return FileTools::GetDirectorySize(OrvoABTools::DataPath(projectName));
}

void AssetBundleManager::ClearProjectCache(const std::string& projectName) {
  // The one entry that deletes a whole folder: "../x" must never reach it.
  RequireSafeProjectName(projectName);
  FileTools::DeleteDirectory(OrvoABTools::DataPath(projectName));
}

}  // namespace OrvoABManager
