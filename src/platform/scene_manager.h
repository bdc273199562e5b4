// Scenes: named sets of root objects, loaded in replace or add mode, at once or pending.
//
// A scene is made by a builder that creates its objects; builders come from registrations in
// code or from scene sources (the bundle facility adds one). Objects are created in the scene
// being loaded, or in the active scene otherwise. Replace mode destroys every object of the
// loaded scenes that is not kept across scene changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wait_object.h"

namespace tilehaven {

enum class LoadSceneMode { Single = 0, Additive = 1 };

struct Scene {
  int handle = 0;
  std::string name;
  std::string path;
  bool isLoaded = false;
  bool valid() const { return handle != 0; }
  friend bool operator==(const Scene& a, const Scene& b) { return a.handle == b.handle; }
};

// A pending scene load: done in the scene-notification pass of a later frame.
class SceneLoadOperation : public WaitObject {
 public:
  bool keepWaiting() const override { return !isDone; }
  bool isDone = false;
  float progress = 0;
  std::string error;
  Scene scene;
  bool allowSceneActivation = true;
};

class SceneManager {
 public:
  using Builder = std::function<void()>;
  using Source = std::function<std::optional<Builder>(const std::string& name)>;
  using LoadedHandler = std::function<void(const Scene&, LoadSceneMode)>;
  using UnloadedHandler = std::function<void(const Scene&)>;

  static constexpr int kKeptSceneHandle = -1;

  SceneManager();

  void RegisterScene(const std::string& name, Builder builder);
  std::uint64_t AddSource(Source source);
  void RemoveSource(std::uint64_t id);
  bool HasSource(std::uint64_t id) const;
  bool CanLoad(const std::string& name) const;

  // Loads now; an unknown name is misuse (std::invalid_argument naming the scene).
  Scene LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
  // Destroys the scene's objects; the unloaded notification fires. False when not loaded.
  bool UnloadScene(const std::string& name);

  Scene activeScene() const;
  bool SetActiveScene(const Scene& scene);
  std::optional<Scene> GetSceneByName(const std::string& name) const;
  const std::vector<Scene>& loadedScenes() const { return loaded_; }

  // Handlers run in registration order; one that throws is reported to the log-message event as
  // an exception and the others still run.
  std::uint64_t OnSceneLoaded(LoadedHandler handler);
  std::uint64_t OnSceneUnloaded(UnloadedHandler handler);
  void RemoveHandler(std::uint64_t id);

  // For the engine: the scene new objects join, and the pass that finishes pending loads.
  int sceneForNewObjects() const;
  void RunPendingLoads();

 private:
  struct PendingLoad {
    std::string name;
    LoadSceneMode mode;
    std::shared_ptr<SceneLoadOperation> operation;
    std::uint64_t requestedFrame;
  };
  std::optional<Builder> FindBuilder(const std::string& name) const;
  Scene Load(const std::string& name, const Builder& builder, LoadSceneMode mode);
  void DestroySceneObjects(int handle);
  void NotifyUnloaded(const Scene& scene);

  std::vector<std::pair<std::string, Builder>> registered_;
  std::vector<std::pair<std::uint64_t, Source>> sources_;
  std::vector<std::pair<std::uint64_t, LoadedHandler>> loadedHandlers_;
  std::vector<std::pair<std::uint64_t, UnloadedHandler>> unloadedHandlers_;
  std::vector<Scene> loaded_;
  std::vector<PendingLoad> pending_;
  int activeHandle_ = 0;
  int loadingHandle_ = 0;
  int nextHandle_ = 1;
};

}  // namespace tilehaven
