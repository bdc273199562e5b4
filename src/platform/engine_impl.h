// Internal state of the engine, shared by the engine, the scene graph and the scheduler.
// Not part of the platform's public interface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/frame_task.h"

namespace tilehaven {

class Component;
class IoPump;
class PhysicsWorld2D;
class PhysicsWorld3D;
class SceneObject;

// The started components that get one frame callback, in start order; a component that leaves
// leaves a null slot until compaction.
struct FrameCallbackList {
  std::vector<Component*> members;
  std::size_t holes = 0;
  void Drop(std::size_t slot) {
    members[slot] = nullptr;
    ++holes;
  }
};

struct Engine::Impl {
  Impl();
  ~Impl();

  std::vector<std::shared_ptr<SceneObject>> objects;  // every live object, creation order
  std::array<FrameCallbackList, kFrameCallbackCount> frameCallbacks;
  std::vector<std::weak_ptr<Component>> startQueue;
  std::vector<std::shared_ptr<TaskState>> tasks;
  std::vector<std::weak_ptr<SceneObject>> pendingObjectDestroys;
  std::vector<std::weak_ptr<Component>> pendingComponentDestroys;
  // Destroyed things whose memory is released at the end of the frame, so that code running
  // inside one of them when it was destroyed does not lose its `this`.
  std::vector<std::shared_ptr<SceneObject>> graveyardObjects;
  std::vector<std::shared_ptr<Component>> graveyardComponents;
  std::vector<IoPump*> pumps;
  // The pump the loop waited on last, until the next frame's I/O poll: its wait ended just
  // before that poll, so the poll has nothing new to ask the system for.
  const IoPump* lastWaitedPump = nullptr;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Engine::FrameHook>>> presentationHooks;
  // Reused every frame, so that a frame allocates nothing for its own bookkeeping.
  std::vector<IoPump*> pumpScratch;
  std::vector<IoPump*> busyScratch;
  std::vector<std::shared_ptr<Engine::FrameHook>> hookScratch;
  std::uint64_t nextHookId = 1;
  std::uint64_t endPassCount = 0;
  std::vector<std::function<void()>> taskFailureCalls;  // run once the scheduler is consistent
  // The physics worlds, made when the first body or collider joins one; stepped in the fixed step.
  std::unique_ptr<PhysicsWorld2D> physics2D;
  std::unique_ptr<PhysicsWorld3D> physics3D;
  bool shutDown = false;
  bool paused = false;
  double lastFrameClock = 0;
  bool firstFrame = true;
  bool skipIoWait = false;  // see Engine::SkipNextIoWait
};

// Calls into components with the host's exception guard; implements activation and destroy.
class ComponentLifecycle {
 public:
  static void Awake(Component& c);
  static void Enable(Component& c);
  static void Disable(Component& c);
  static void Start(Component& c);
  static void Update(Component& c);
  static void LateUpdate(Component& c);
  static void FixedUpdate(Component& c);
  static void Call(FrameCallback callback, Component& c);
  static void Destroy(Component& c);
  static void ApplicationPause(Component& c, bool paused);
  static void ApplicationFocus(Component& c, bool focused);
  static void ApplicationQuit(Component& c);
  static void Contact(Component& c, const ContactEvent& contact);

  // Awake and enable every component of the subtree that is active in the hierarchy.
  static void ActivateSubtree(SceneObject& root);
  static void DeactivateSubtree(SceneObject& root);
  static void QueueStart(Component& c);
  static void DestroyObjectNow(SceneObject& object);
  static void DestroyComponentNow(Component& c);
  // Takes a destroyed component out of the frame callbacks' lists.
  static void LeaveFrameCallbacks(Component& c);
};

// Reports an exception that escaped engine-driven code; never throws.
void ReportException(const std::string& where);

}  // namespace tilehaven
