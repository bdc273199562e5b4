// LuaBundleClient: the component that owns the app's one Lua state and runs the Lua program.
//
// Attaching it (AddComponent on the entry object) does everything inside that call: it makes
// the script loader and the state, opens the extra libraries and the print functions, binds
// the shell's classes, starts the frame pump on its own object, runs "Main.lua" and calls the
// Lua global "Main". Then it is ready (IsInitFinished) and forwards scene loads and unloads to
// "OnLevelWasLoaded" and "OnLevelUnLoaded". A failure while attaching (a missing script, a Lua
// error in the entry script or in "Main") is written to LogUtil with its traceback and kept in
// attachError(); the host then never becomes ready, and its state stays open for inspection.
//
// Without registrations the state has the standard libraries and the binding core only.
//
// Teardown, when its object is destroyed or the app quits (whichever comes first): it calls
// "OnApplicationQuit" if Lua defines it, then disposes the state. One host per process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <lua.hpp>

#include "lua_host/binding/lua_ref.h"
#include "platform/component.h"
#include "startup/ILuaHost.h"

namespace tilehaven {
struct Scene;
namespace lua {
class LuaState;
}
}  // namespace tilehaven

namespace OrvoGameLuaFramework {

class LuaBundleLoader;

class LuaBundleClient : public tilehaven::Component, public ILuaHost {
 public:
  // Registers the shell's classes into a new state. The registrations sit above the Lua host
  // in the layering, so the program that links them hands them in.
  using Registrations = void (*)(lua_State*);

  explicit LuaBundleClient(Registrations registrations = nullptr);
  ~LuaBundleClient() override;
  std::string typeName() const override { return "LuaBundleClient"; }

  // The host's state; none before attach and after teardown.
  tilehaven::lua::LuaState* LuaState() const { return state_.get(); }
  // True once "Main" has returned.
  bool IsInitFinished() const override { return isInitFinished; }
  // Why attaching failed: the error with its Lua traceback; empty while all is well.
  std::string attachError() const override { return attachError_; }

  // The host that is attached now (recorded at attach, cleared at teardown), or none.
  static LuaBundleClient* current();

 protected:
  void Awake() override;
  void OnDestroy() override;
  void OnApplicationQuit() override;

 private:
  // The steps of attach, in the order they run.
  void Attach();
  LuaBundleLoader& InitLoader();
  void OpenLibs();
  void Bind();
  void OnLoadFinished();
  void CallMain();

  void OnSceneLoaded(const tilehaven::Scene& scene);
  void OnSceneUnLoaded(const tilehaven::Scene& scene);
  void OnLuaStateDestroy() { stateOpen_ = false; }
  void Teardown();
  void Unsubscribe();

  Registrations registrations_;
  std::unique_ptr<tilehaven::lua::LuaState> state_;
  // A state torn down while its own Lua code ran (the code destroyed the host): closed by the
  // destructor, which the engine runs after that code has returned.
  std::unique_ptr<tilehaven::lua::LuaState> closingState_;
  bool tearingDown_ = false;
  bool stateOpen_ = false;
  bool isInitFinished = false;
  std::string attachError_;
  tilehaven::lua::LuaFunctionRef levelLoaded_;
  tilehaven::lua::LuaFunctionRef levelUnLoaded;
  std::uint64_t loadedSubscription_ = 0;
  std::uint64_t unloadedSubscription_ = 0;
};

}  // namespace OrvoGameLuaFramework
