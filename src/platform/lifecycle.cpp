// Component life-cycle: guarded calls, activation propagation and destruction.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/engine_impl.h"
#include "platform/scene_object.h"
#include "platform/services/console_log.h"

namespace tilehaven {

// Takes components through awake, enable, start, per-frame calls, disable and destroy, with flags
// on each component guarding the transitions. Callbacks run through Guarded, which logs an
// escaping exception so that the remaining components still get their turn. Activation queues a
// first start; Start then enters the component in the engine's frame lists, and destruction takes
// it out and parks it in a graveyard. ReportException rethrows the exception in flight to read its
// message, so it may only be called while one is being handled.
void ReportException(const std::string& where) {
  std::string message;
  try {
    throw;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "unknown exception";
  }
  try {
    ConsoleLog::Exception(message, where);
  } catch (...) {
    // A log handler that throws must not take the frame loop down with it.
  }
}

namespace {

// Flags the callers set beforehand stay set after a throw: a component whose Awake threw counts as
// awoken and is still enabled.
template <class Call>
void Guarded(Component& c, const char* callback, Call&& call) {
  try {
    call();
  } catch (...) {
    ReportException(std::string("  at ") + c.typeName() + "." + callback + " (" + c.transform().path() + ")");
  }
}

// Lists parents before their children. The pointers own nothing, so a caller that destroys objects
// must hold its own references.
void CollectSubtree(SceneObject& root, std::vector<SceneObject*>& out) {
  out.push_back(&root);
  for (Transform* child : root.transform().children()) CollectSubtree(child->sceneObject(), out);
}

Engine::Impl& Impl() { return Engine::Current().internals(); }

}  // namespace

// The flag is set before the callback, so an activation triggered from inside Awake does not run
// it again.
void ComponentLifecycle::Awake(Component& c) {
  if (c.awoken_) return;
  c.awoken_ = true;
  Guarded(c, "Awake", [&] { c.Awake(); });
}

void ComponentLifecycle::Enable(Component& c) {
  // enabled_ is the component's own switch, while enableNotified_ records that OnEnable was
  // delivered; Disable relies on the latter to pair each OnDisable with an earlier OnEnable.
  if (c.enableNotified_ || !c.enabled_ || c.destroyed()) return;
  c.enableNotified_ = true;
  Guarded(c, "OnEnable", [&] { c.OnEnable(); });
  if (!c.started_) QueueStart(c);
}

void ComponentLifecycle::Disable(Component& c) {
  if (!c.enableNotified_) return;
  c.enableNotified_ = false;
  Guarded(c, "OnDisable", [&] { c.OnDisable(); });
}

void ComponentLifecycle::QueueStart(Component& c) {
  if (c.startQueued_ || c.started_) return;
  c.startQueued_ = true;
  // The queue holds a weak reference, so waiting for Start does not keep a component alive.
  Impl().startQueue.push_back(c.weak_from_this());
}

void ComponentLifecycle::Start(Component& c) {
  // Cleared before the checks: a component disabled while queued is skipped here, and its next
  // Enable can queue it again.
  c.startQueued_ = false;
  if (c.started_ || !c.enableNotified_ || c.destroyed()) return;
  c.started_ = true;
  Engine::Impl& impl = Impl();
  for (std::size_t callback = 0; callback < kFrameCallbackCount; ++callback) {
    FrameCallbackList& list = impl.frameCallbacks[callback];
    if (c.inherited_[callback]) continue;
    c.frameSlots_[callback] = list.members.size();
    list.members.push_back(&c);
  }
  // Runs after the registration above, so a Start that destroys its own component finds the list
  // entries to remove.
  Guarded(c, "Start", [&] { c.Start(); });
}

void ComponentLifecycle::Update(Component& c) {
  Guarded(c, "Update", [&] { c.Update(); });
}
void ComponentLifecycle::LateUpdate(Component& c) {
  Guarded(c, "LateUpdate", [&] { c.LateUpdate(); });
}
void ComponentLifecycle::FixedUpdate(Component& c) {
  Guarded(c, "FixedUpdate", [&] { c.FixedUpdate(); });
}
void ComponentLifecycle::Call(FrameCallback callback, Component& c) {
  switch (callback) {
    case FrameCallback::Update: Update(c); return;
    case FrameCallback::LateUpdate: LateUpdate(c); return;
    case FrameCallback::FixedUpdate: FixedUpdate(c); return;
  }
}

void ComponentLifecycle::LeaveFrameCallbacks(Component& c) {
  Engine::Impl& impl = Impl();
  for (std::size_t callback = 0; callback < kFrameCallbackCount; ++callback) {
    FrameCallbackList& list = impl.frameCallbacks[callback];
    std::size_t slot = c.frameSlots_[callback];
    // A slot may never have been assigned for this callback, so the entry is dropped only if it
    // really points to this component.
    if (slot < list.members.size() && list.members[slot] == &c) list.Drop(slot);
  }
}

void ComponentLifecycle::Destroy(Component& c) {
  Guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
}
void ComponentLifecycle::ApplicationPause(Component& c, bool paused) {
  Guarded(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
}
void ComponentLifecycle::ApplicationFocus(Component& c, bool focused) {
  Guarded(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(focused); });
}
void ComponentLifecycle::ApplicationQuit(Component& c) {
  Guarded(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); });
}
void ComponentLifecycle::Contact(Component& c, const ContactEvent& contact) {
  Guarded(c, "OnContact", [&] { c.OnContact(contact); });
}

void ComponentLifecycle::ActivateSubtree(SceneObject& root) {
  if (!root.activeInHierarchy() || root.destroyed_) return;
  // Index loops: Awake and OnEnable may add components or children.
  for (std::size_t i = 0; i < root.components_.size(); ++i) {
    // Holds the component through its callbacks, even if one of them removes it from the list.
    std::shared_ptr<Component> c = root.components_[i];
    if (c->destroyed()) continue;
    Awake(*c);
    // Checked again for each component, since the Awake just run may have deactivated the object.
    if (root.activeInHierarchy()) Enable(*c);
  }
  // Copied because callbacks further down may change the child list during the loop.
  std::vector<Transform*> children = root.transform().children();
  for (Transform* child : children) ActivateSubtree(child->sceneObject());
}

// The subtree is collected before any OnDisable runs. Components that were not enabled are passed
// over by Disable, so branches already inactive get no second call.
void ComponentLifecycle::DeactivateSubtree(SceneObject& root) {
  std::vector<SceneObject*> subtree;
  CollectSubtree(root, subtree);
  for (SceneObject* object : subtree) {
    for (std::size_t i = 0; i < object->components_.size(); ++i) {
      std::shared_ptr<Component> c = object->components_[i];
      Disable(*c);
    }
  }
}

void ComponentLifecycle::DestroyComponentNow(Component& c) {
  if (c.destroyed_) return;
  // Keeps the component alive when the erase below removes the object's reference to it.
  std::shared_ptr<Component> keep = c.shared_from_this();
  Disable(c);
  Engine& engine = Engine::Current();
  engine.StopTasksOf(c);
  // A component that never awoke gets no OnDestroy. Its tasks have already been stopped by then.
  if (c.awoken_) Destroy(c);
  c.destroyed_ = true;
  Engine::Impl& impl = engine.internals();
  LeaveFrameCallbacks(c);
  if (c.object_ != nullptr) std::erase(c.object_->components_, keep);
  impl.graveyardComponents.push_back(std::move(keep));
}

// Works in passes over the whole subtree: disable everything, mark every object as pending, then
// destroy the components object by object.
void ComponentLifecycle::DestroyObjectNow(SceneObject& object) {
  if (object.destroyed_) return;
  std::shared_ptr<SceneObject> keep = object.shared_from_this();
  if (object.activeInHierarchy()) DeactivateSubtree(object);
  std::vector<SceneObject*> subtree;
  CollectSubtree(object, subtree);
  Engine& engine = Engine::Current();
  Engine::Impl& impl = engine.internals();
  std::vector<std::shared_ptr<SceneObject>> held;
  for (SceneObject* member : subtree) {
    held.push_back(member->shared_from_this());
    member->destroyPending_ = true;
  }
  for (SceneObject* member : subtree) {
    // A copy, since OnDestroy may change the object's own list.
    std::vector<std::shared_ptr<Component>> components = member->components_;
    for (const auto& c : components) {
      if (c->destroyed_) continue;
      engine.StopTasksOf(*c);
      if (c->awoken_) Destroy(*c);
      c->destroyed_ = true;
      LeaveFrameCallbacks(*c);
    }
    member->destroyed_ = true;
  }
  // Only the root is unlinked; the objects below it keep their places under it.
  object.transform().DetachFromParent();
  for (auto& member : held) {
    std::erase(impl.objects, member);
    impl.graveyardObjects.push_back(member);
  }
}

}  // namespace tilehaven
