// The persistent component on which the resource manager runs its FrameTasks.
//
// Created on first use as the scene object "CoroutineStarter", kept across scene changes. If that
// object is destroyed its FrameTasks are gone with it, and the next use creates a new one.
#pragma once

#include <memory>
#include <utility>

#include "platform/component.h"
#include "platform/frame_task.h"
#include "platform/handle.h"
#include "resources/CustomAsyncOperation.h"

namespace OrvoABManager {

class CoroutineStarter : public tilehaven::Component {
 public:
  std::string typeName() const override { return "CoroutineStarter"; }

  // Runs the FrameTask's first step inside the call.
  static tilehaven::TaskHandle Start(tilehaven::FrameTask<> task);
  static void Stop(const tilehaven::TaskHandle& task);

  // Starts a request's FrameTask. Should the task end without completing the request (a step
  // throws, or the task is stopped with its owner), the request completes with that error, so
  // that every request reaches isDone.
  static tilehaven::TaskHandle StartRequest(const std::shared_ptr<AsyncOperationBase>& request, tilehaven::FrameTask<> task);
  // A new Request, made without arguments, with its member task started as StartRequest does.
  template <class Request, class... Params, class... Args>
  static std::shared_ptr<Request> StartNew(tilehaven::FrameTask<> (Request::*task)(Params...), Args&&... args) {
    auto request = std::make_shared<Request>();
    StartRequest(request, ((*request).*task)(std::forward<Args>(args)...));
    return request;
  }

  // The live instance, created when there is none.
  static CoroutineStarter& Instance();
  static tilehaven::Handle<CoroutineStarter> _instance;

 protected:
  void Awake() override;
};

}  // namespace OrvoABManager
