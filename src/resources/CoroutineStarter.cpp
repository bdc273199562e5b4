/*
 * Gives the resource manager's tasks one owner in the scene and ties each request to the fate of
 * its task. Start and StartRequest reach that owner through Instance, which creates it when none
 * is alive, and then pass the task to the engine.
 */
#include "resources/CoroutineStarter.h"

#include "platform/engine.h"
#include "platform/process_reset.h"
#include "platform/scene_object.h"

namespace OrvoABManager {

using tilehaven::Engine;
using tilehaven::FrameTask;
using tilehaven::TaskHandle;

tilehaven::Handle<CoroutineStarter> CoroutineStarter::_instance;

namespace {
const bool registered = (tilehaven::RegisterProcessReset([] { CoroutineStarter::_instance = {}; }), true);
}

CoroutineStarter& CoroutineStarter::Instance() {
  // A handle may still resolve to a component already marked destroyed, so both are tested.
  if (CoroutineStarter* live = _instance.get(); live != nullptr && !live->destroyed()) return *live;
  auto& object = tilehaven::SceneObject::Create("CoroutineStarter");
  auto& starter = object.AddComponent<CoroutineStarter>();
  // Awake has run (the new object is active); make sure even if it was not.
  _instance = starter.handle<CoroutineStarter>();
  return starter;
}

void CoroutineStarter::Awake() {
  (void)registered;
  _instance = handle<CoroutineStarter>();
  sceneObject().KeepAcrossSceneChanges();
}

TaskHandle CoroutineStarter::Start(FrameTask<> task) { return Engine::Current().StartTask(Instance(), std::move(task)); }

void CoroutineStarter::Stop(const TaskHandle& task) {
  Instance();
  Engine::Current().StopTask(task);
}

TaskHandle CoroutineStarter::StartRequest(const std::shared_ptr<AsyncOperationBase>& request, FrameTask<> task) {
  // Attached before Start, because the first step runs inside it and may already throw.
  task.OnFailure(AsyncOperationBase::FailureHandler(request));
  return Start(std::move(task));
}

}  // namespace OrvoABManager
