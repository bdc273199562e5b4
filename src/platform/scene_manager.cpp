/*
 * Turns scene names into builders and runs them, tracking the loaded scenes, the active one and
 * the one being built. Immediate and pending loads meet in one routine, which clears the old
 * scenes in replace mode, marks the new handle as loading while the builder creates objects, then
 * notifies handlers. New objects take their scene from that handle, and unloading later uses it to
 * pick the roots to destroy.
 */
#include "platform/scene_manager.h"

#include <stdexcept>
#include <utility>

#include "platform/engine.h"
#include "platform/engine_impl.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

// Ids are unique across scene managers, so that an id kept from an engine that is gone never
// names a source or handler of the next one.
std::uint64_t NextId() {
  // Counting starts at 1, so a caller can keep 0 for no registration.
  static std::uint64_t next = 1;
  return next++;
}

}  // namespace

SceneManager::SceneManager() {
  // The engine starts with one empty, untitled scene, as a player does before its first load.
  loaded_.push_back(Scene{nextHandle_++, "", "", true});
  activeHandle_ = loaded_.back().handle;
}

void SceneManager::RegisterScene(const std::string& name, Builder builder) {
  for (auto& [existing, existingBuilder] : registered_) {
    if (existing == name) {
      existingBuilder = std::move(builder);
      return;
    }
  }
  registered_.emplace_back(name, std::move(builder));
}

std::uint64_t SceneManager::AddSource(Source source) {
  std::uint64_t id = NextId();
  sources_.emplace_back(id, std::move(source));
  return id;
}

void SceneManager::RemoveSource(std::uint64_t id) {
  std::erase_if(sources_, [id](const auto& entry) { return entry.first == id; });
}

bool SceneManager::HasSource(std::uint64_t id) const {
  for (const auto& [existing, source] : sources_) {
    if (existing == id) return true;
  }
  return false;
}

// Registrations in code win over sources, which are asked in the order they were added until one
// returns a builder. CanLoad comes through here too, so a source may be called with no load
// following.
std::optional<SceneManager::Builder> SceneManager::FindBuilder(const std::string& name) const {
  for (const auto& [registeredName, builder] : registered_) {
    if (registeredName == name) return builder;
  }
  for (const auto& [id, source] : sources_) {
    if (auto builder = source(name)) return builder;
  }
  return std::nullopt;
}

bool SceneManager::CanLoad(const std::string& name) const { return FindBuilder(name).has_value(); }

Scene SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  auto builder = FindBuilder(name);
  if (!builder) throw std::invalid_argument("Scene '" + name + "' couldn't be loaded: it is not registered and no bundle provides it");
  return Load(name, *builder, mode);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(const std::string& name, LoadSceneMode mode) {
  auto operation = std::make_shared<SceneLoadOperation>();
  pending_.push_back({name, mode, operation, Engine::Current().time().frameCount});
  return operation;
}

void SceneManager::RunPendingLoads() {
  std::uint64_t frame = Engine::Current().time().frameCount;
  std::vector<PendingLoad> ready;
  std::erase_if(pending_, [&](PendingLoad& load) {
    // A load requested in frame 7 stays queued during a pass in frame 7 and runs in the first pass
    // of a later frame.
    if (load.requestedFrame >= frame) return false;
    ready.push_back(std::move(load));
    return true;
  });
  for (PendingLoad& load : ready) {
    // The name is resolved only now, so sources added or removed since the request count. An
    // unknown name ends in the operation's error, not in an exception.
    auto builder = FindBuilder(load.name);
    if (!builder) {
      load.operation->error = "Scene '" + load.name + "' couldn't be loaded: it is not registered and no bundle provides it";
    } else {
      load.operation->scene = Load(load.name, *builder, load.mode);
    }
    load.operation->progress = 1;
    load.operation->isDone = true;
  }
}

void SceneManager::DestroySceneObjects(int handle) {
  // Only parentless objects are compared; the handle of a child is not looked at.
  for (SceneObject* object : Engine::Current().objects()) {
    if (object->transform().parent() == nullptr && object->sceneHandle() == handle && !object->keptAcrossSceneChanges()) {
      DestroyImmediate(*object);
    }
  }
}

void SceneManager::NotifyUnloaded(const Scene& scene) {
  // The loop runs over a copy, so handlers may add or remove handlers; one removed midway is still
  // called this time.
  auto handlers = unloadedHandlers_;
  for (const auto& [id, handler] : handlers) {
    try {
      handler(scene);
    } catch (...) {
      ReportException("  at scene unloaded handler (" + scene.name + ")");
    }
  }
}

Scene SceneManager::Load(const std::string& name, const Builder& builder, LoadSceneMode mode) {
  if (mode == LoadSceneMode::Single) {
    // The list is emptied first, so code run by the destruction finds no loaded scene. The old
    // scenes' objects go before the first unloaded handler runs.
    std::vector<Scene> old = std::exchange(loaded_, {});
    for (const Scene& scene : old) DestroySceneObjects(scene.handle);
    for (Scene scene : old) {
      scene.isLoaded = false;
      NotifyUnloaded(scene);
    }
  }
  Scene scene{nextHandle_++, name, name, true};
  loaded_.push_back(scene);
  if (mode == LoadSceneMode::Single) activeHandle_ = scene.handle;
  // A builder may itself load a scene, so the outer handle is saved and put back, also on a throw;
  // otherwise later objects would join the wrong scene.
  int previousLoading = std::exchange(loadingHandle_, scene.handle);
  try {
    builder();
  } catch (...) {
    loadingHandle_ = previousLoading;
    throw;
  }
  loadingHandle_ = previousLoading;
  // A copy, so that handlers may add or remove handlers; one that throws is reported and the
  // rest still hear of the scene.
  auto handlers = loadedHandlers_;
  for (const auto& [id, handler] : handlers) {
    try {
      handler(scene, mode);
    } catch (...) {
      ReportException("  at scene loaded handler (" + scene.name + ")");
    }
  }
  return scene;
}

bool SceneManager::UnloadScene(const std::string& name) {
  for (auto it = loaded_.begin(); it != loaded_.end(); ++it) {
    if (it->name != name) continue;
    Scene scene = *it;
    // The erase invalidates `it`, hence the copy before it and the return below. Of two scenes
    // with the same name, only the one loaded first goes.
    loaded_.erase(it);
    DestroySceneObjects(scene.handle);
    // The oldest scene still loaded becomes active, or handle 0, for which activeScene returns an
    // invalid scene.
    if (activeHandle_ == scene.handle) activeHandle_ = loaded_.empty() ? 0 : loaded_.front().handle;
    scene.isLoaded = false;
    NotifyUnloaded(scene);
    return true;
  }
  return false;
}

Scene SceneManager::activeScene() const {
  for (const Scene& scene : loaded_) {
    if (scene.handle == activeHandle_) return scene;
  }
  return Scene{};
}

bool SceneManager::SetActiveScene(const Scene& scene) {
  for (const Scene& loaded : loaded_) {
    if (loaded.handle == scene.handle) {
      activeHandle_ = scene.handle;
      return true;
    }
  }
  return false;
}

std::optional<Scene> SceneManager::GetSceneByName(const std::string& name) const {
  for (const Scene& scene : loaded_) {
    if (scene.name == name) return scene;
  }
  return std::nullopt;
}

std::uint64_t SceneManager::OnSceneLoaded(LoadedHandler handler) {
  std::uint64_t id = NextId();
  loadedHandlers_.emplace_back(id, std::move(handler));
  return id;
}

std::uint64_t SceneManager::OnSceneUnloaded(UnloadedHandler handler) {
  std::uint64_t id = NextId();
  unloadedHandlers_.emplace_back(id, std::move(handler));
  return id;
}

// Sources and handlers draw ids from one counter, so an id matches at most one entry here.
void SceneManager::RemoveHandler(std::uint64_t id) {
  std::erase_if(loadedHandlers_, [id](const auto& entry) { return entry.first == id; });
  std::erase_if(unloadedHandlers_, [id](const auto& entry) { return entry.first == id; });
}

// With scene 1 active and scene 2 being added, new objects get 2 while the builder runs and 1
// again afterwards.
int SceneManager::sceneForNewObjects() const { return loadingHandle_ != 0 ? loadingHandle_ : activeHandle_; }

}  // namespace tilehaven
