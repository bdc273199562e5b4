// LuaBundleClient: attach, scene events and teardown of the Lua host.
#include "lua_host/LuaBundleClient.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "diagnostics/LogUtil.h"
#include "lua_host/LuaBundleLoader.h"
#include "lua_host/binding/lua_context.h"
#include "lua_host/binding/lua_state.h"
#include "lua_host/binding/lua_value.h"
#include "lua_host/lua_libraries.h"
#include "lua_host/lua_print.h"
#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/scene_manager.h"
#include "platform/scene_object.h"

namespace OrvoGameLuaFramework {
namespace {

LuaBundleClient* currentHost = nullptr;
const bool registered = (tilehaven::RegisterProcessReset([] { currentHost = nullptr; }), true);

// The loader made by InitLoader before the state exists; the state takes it over.
std::unique_ptr<LuaBundleLoader> pendingLoader;

}  // namespace

LuaBundleClient::LuaBundleClient(Registrations registrations) : registrations_(registrations) { (void)registered; }
LuaBundleClient::~LuaBundleClient() {
  if (currentHost == this) currentHost = nullptr;
}

LuaBundleClient* LuaBundleClient::current() { return currentHost; }

void LuaBundleClient::Awake() {
  try {
    Attach();
  } catch (const std::exception& error) {
    // The state stays as the failure left it; the start-up sequence sees the host never ready.
    attachError_ = error.what();
    LogUtil::LogError("Lua host start failed: " + attachError_);
  }
}

void LuaBundleClient::Attach() {
  currentHost = this;
  InitLoader();
  state_ = std::make_unique<tilehaven::lua::LuaState>();
  stateOpen_ = true;
  state_->SetScriptLoader(std::move(pendingLoader));
  lua_State* L = state_->state();
  OpenLibs();
  lua_settop(L, 0);
  Bind();
  OnLoadFinished();
  if (state_ == nullptr) return;  // the entry script or Main destroyed the host
  tilehaven::Handle<LuaBundleClient> self = handle<LuaBundleClient>();
  loadedSubscription_ =
      tilehaven::Engine::Current().scenes().OnSceneLoaded([self](const tilehaven::Scene& scene, tilehaven::LoadSceneMode) {
        if (LuaBundleClient* host = self.get()) host->OnSceneLoaded(scene);
      });
}

LuaBundleLoader& LuaBundleClient::InitLoader() {
  pendingLoader = std::make_unique<LuaBundleLoader>();
  return *pendingLoader;
}

void LuaBundleClient::OpenLibs() {
  lua_State* L = state_->state();
  OpenExtraLibraries(L);
  OpenLuaProtobuf(L);
  RegisterPrintFunctions(L);
  state_->context().OnClose([self = handle<LuaBundleClient>()] {
    if (LuaBundleClient* host = self.get()) host->OnLuaStateDestroy();
  });
}

// The standard libraries, the binding core, the beats and the frame-wait functions come with
// the state itself; the shell's classes go on top.
void LuaBundleClient::Bind() {
  if (registrations_ != nullptr) registrations_(state_->state());
}

void LuaBundleClient::OnLoadFinished() {
  // The binding layer needs no bootstrap script: its base environment is made in C++.
  state_->AttachFramePump(sceneObject());
  state_->DoFile("Main.lua");
  if (state_ == nullptr) return;
  levelLoaded_ = state_->GetFunction("OnLevelWasLoaded");
  if (levelLoaded_ == nullptr) LogUtil::LogWarning("Lua function OnLevelWasLoaded is not defined: scene loads are not passed to Lua");
  CallMain();
  if (state_ == nullptr) return;
  isInitFinished = true;
  levelUnLoaded = state_->GetFunction("OnLevelUnLoaded");
  if (levelUnLoaded == nullptr) LogUtil::LogWarning("Lua function OnLevelUnLoaded is not defined: scene unloads are not passed to Lua");
  tilehaven::Handle<LuaBundleClient> self = handle<LuaBundleClient>();
  unloadedSubscription_ = tilehaven::Engine::Current().scenes().OnSceneUnloaded([self](const tilehaven::Scene& scene) {
    if (LuaBundleClient* host = self.get()) host->OnSceneUnLoaded(scene);
  });
}

void LuaBundleClient::CallMain() {
  tilehaven::lua::LuaFunctionRef main = state_->GetFunction("Main");
  if (main == nullptr) throw std::runtime_error("the Lua global function Main is not defined after running Main.lua");
  main.Call();
  main.Dispose();
}

void LuaBundleClient::OnSceneLoaded(const tilehaven::Scene& scene) {
  if (levelLoaded_ == nullptr) return;
  // Scenes here have no build list; the handle is what tells one loaded scene from another.
  levelLoaded_.Call(static_cast<std::int32_t>(scene.handle));
}

void LuaBundleClient::OnSceneUnLoaded(const tilehaven::Scene& scene) {
  if (levelUnLoaded == nullptr) return;
  levelUnLoaded.Call(scene.name);
}

void LuaBundleClient::OnDestroy() { Teardown(); }
void LuaBundleClient::OnApplicationQuit() { Teardown(); }

void LuaBundleClient::Teardown() {
  // Also when OnApplicationQuit destroys the host: the teardown in progress finishes the work.
  if (state_ == nullptr || tearingDown_) return;
  tearingDown_ = true;
  Unsubscribe();
  if (stateOpen_) {
    if (tilehaven::lua::LuaFunctionRef quit = state_->GetFunction("OnApplicationQuit"); quit != nullptr) {
      try {
        quit.Call();
      } catch (const std::exception& error) {
        // Teardown goes on: the state must be disposed whatever Lua does here.
        LogUtil::LogError("Lua OnApplicationQuit failed: " + std::string(error.what()));
      }
    }
  }
  levelLoaded_.Dispose();
  levelUnLoaded.Dispose();
  // Closing the state destroys the frame pump and stops the Lua coroutines.
  std::unique_ptr<tilehaven::lua::LuaState> state = std::move(state_);
  stateOpen_ = false;
  if (currentHost == this) currentHost = nullptr;
  tearingDown_ = false;
  if (state->running()) {
    closingState_ = std::move(state);
    return;
  }
  state.reset();
}

void LuaBundleClient::Unsubscribe() {
  if (!tilehaven::Engine::exists()) return;
  tilehaven::SceneManager& scenes = tilehaven::Engine::Current().scenes();
  if (loadedSubscription_ != 0) scenes.RemoveHandler(std::exchange(loadedSubscription_, 0));
  if (unloadedSubscription_ != 0) scenes.RemoveHandler(std::exchange(unloadedSubscription_, 0));
}

}  // namespace OrvoGameLuaFramework
