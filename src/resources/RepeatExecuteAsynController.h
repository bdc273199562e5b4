// Repeats a request until it succeeds, showing an error tip between rounds.
#pragma once

#include <functional>
#include <memory>

#include "platform/frame_task.h"
#include "platform/handle.h"
#include "platform/scene_object.h"
#include "resources/AssetBundleManager.h"

namespace OrvoABManager {

class RepeatExecuteAsynController {
 public:
  // Returns the scene object shown to the user after a failed round, or none.
  using OnExecuteError = std::function<tilehaven::SceneObject*()>;

  // A FrameTask (not started) that runs `operation` until it finishes with an empty error. After
  // a failure it calls `onError` and waits while the returned object exists and is active. An
  // operation that yields no T counts as a failed round.
  template <class T>
  static tilehaven::FrameTask<> Execute(AssetBundleManager::AsyncOperationDelegate operation, OnExecuteError onError) {
    while (true) {
      std::shared_ptr<T> request = operation ? std::dynamic_pointer_cast<T>(operation()) : nullptr;
      co_await request;
      if (request != nullptr && request->error().empty()) co_return;
      tilehaven::Handle<tilehaven::SceneObject> tip;
      if (onError) {
        if (tilehaven::SceneObject* shown = onError()) tip = shown->handle();
      }
      while (tilehaven::SceneObject* live = tip.get()) {
        if (!live->activeSelf()) break;
        co_await tilehaven::NextFrame{};
      }
    }
  }
};

}  // namespace OrvoABManager
