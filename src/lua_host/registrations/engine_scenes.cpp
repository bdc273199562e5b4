// Engine.SceneManagement: SceneManager, LoadSceneMode, SceneLoadOperation; scenes are records.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lua_host/binding/class_builder.h"
#include "lua_host/binding/lua_error.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/engine.h"
#include "platform/scene_manager.h"
#include "platform/services/console_log.h"

namespace tilehaven::lua {
namespace {

// Gives scripts the scene manager of the current engine: loading, unloading, looking up and
// activating scenes, and being told of loads and unloads. Every call fetches the manager afresh
// through this function. A Lua handler is first wrapped so that its errors end in the console log,
// then handed to the manager, and its id is noted with the Lua context so that it is removed when
// the state closes. The same id goes back to the script for an earlier removal.
SceneManager& Scenes() { return Engine::Current().scenes(); }

// A Lua error in a scene handler is reported here: scene notifications run inside scene loads,
// whose callers must not be torn down by a script.
template <class... A>
std::function<void(A...)> Reported(std::function<void(A...)> handler) {
  // The closure owns the handler. For scene handlers A is a const reference, so the scene is
  // passed on without a copy.
  return [handler = std::move(handler)](A... arguments) {
    try {
      handler(arguments...);
    } catch (const LuaError& error) {
      // Only LuaError stops here; an exception of another type still passes on to the scene
      // manager.
      ConsoleLog::Exception(error.message(), error.traceback());
    }
  };
}

// Handlers of a Lua state leave the scene manager when the state closes.
void RemoveOnClose(lua_State* L, std::uint64_t id) {
  // The address is kept to recognise this manager later, when the current engine may be a
  // different one.
  SceneManager* manager = &Scenes();
  LuaContext::Of(L).OnClose([manager, id] {
    // The state can close after the engine has gone or been replaced. exists() must come before
    // Current(), and the stored pointer is used only once it equals the current manager; otherwise
    // the id would mean nothing to the manager it reached.
    if (Engine::exists() && &Engine::Current().scenes() == manager) manager->RemoveHandler(id);
  });
}

}  // namespace

void RegisterEngineScenes(lua_State* L) {
  Enum<LoadSceneMode>(L, "Engine.SceneManagement.LoadSceneMode")
      .Value("Single", LoadSceneMode::Single)
      .Value("Additive", LoadSceneMode::Additive);

  Class<SceneLoadOperation>(L, "Engine.SceneManagement.SceneLoadOperation")
      .ReadOnly("isDone", &SceneLoadOperation::isDone)
      .ReadOnly("progress", &SceneLoadOperation::progress)
      .ReadOnly("error", &SceneLoadOperation::error)
      .ReadOnly("scene", &SceneLoadOperation::scene)
      .ReadOnly("keepWaiting", &SceneLoadOperation::keepWaiting)
      .Field("allowSceneActivation", &SceneLoadOperation::allowSceneActivation);

  // LoadScene and LoadSceneAsync use LoadSceneMode::Single when the mode is left out, so a script
  // must name Additive to get it. GetActiveScene() and the field activeScene give the same answer.
  Class<SceneManager>(L, "Engine.SceneManagement.SceneManager")
      .Static("LoadScene", WithDefaults([](const std::string& name, LoadSceneMode mode) { return Scenes().LoadScene(name, mode); },
                                        LoadSceneMode::Single))
      .Static("LoadSceneAsync",
              WithDefaults([](const std::string& name, LoadSceneMode mode) { return Scenes().LoadSceneAsync(name, mode); },
                           LoadSceneMode::Single))
      .Static("UnloadScene", [](const std::string& name) { return Scenes().UnloadScene(name); })
      .Static("GetActiveScene", [] { return Scenes().activeScene(); })
      .StaticReadOnly("activeScene", [] { return Scenes().activeScene(); })
      .StaticReadOnly("sceneCount", [] { return Scenes().loadedScenes().size(); })
      .Static("SetActiveScene", [](const Scene& scene) { return Scenes().SetActiveScene(scene); })
      .Static("GetSceneByName", [](const std::string& name) { return Scenes().GetSceneByName(name); })
      .Static("OnSceneLoaded",
              [L](std::function<void(const Scene&, LoadSceneMode)> handler) {
                // The handler is wrapped before it is registered, so the manager holds just the
                // reporting version. L is the state given at registration, captured by the lambda.
                std::uint64_t id = Scenes().OnSceneLoaded(Reported(std::move(handler)));
                RemoveOnClose(L, id);
                return id;
              })
      .Static("OnSceneUnloaded",
              [L](std::function<void(const Scene&)> handler) {
                std::uint64_t id = Scenes().OnSceneUnloaded(Reported(std::move(handler)));
                // A handler that the script removes itself stays noted for the close, so
                // RemoveHandler gets its id a second time then and has to accept one that is
                // already gone.
                RemoveOnClose(L, id);
                return id;
              })
      .Static("RemoveHandler", [](std::uint64_t id) { Scenes().RemoveHandler(id); });
}

}  // namespace tilehaven::lua
