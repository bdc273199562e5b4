// The base of every component: the life-cycle the frame loop drives.
//
// Life-cycle, in order: Awake (once, when the object is first active), OnEnable, Start (once,
// before the first Update), then Update / LateUpdate / FixedUpdate each frame while enabled and
// active, OnDisable when disabled or deactivated, OnDestroy once; trigger and collision
// notifications after each physics step. An exception thrown by any of these is reported to the
// console log as an exception and never stops the loop.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/handle.h"

namespace tilehaven {

class SceneObject;
class Transform;
struct ContactEvent;

// The callbacks the frame loop makes to every started component, frame after frame.
enum class FrameCallback { Update, LateUpdate, FixedUpdate };
inline constexpr std::size_t kFrameCallbackCount = 3;

class Component : public std::enable_shared_from_this<Component> {
 public:
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  SceneObject& sceneObject() const { return *object_; }
  Transform& transform() const;
  const std::string& name() const;

  // Only behaviours can be switched off; a plain component is always enabled.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  // Destroy was asked for (it happens at the end of the frame); gone(): it happened.
  bool destroyed() const { return destroyPending_ || destroyed_; }
  bool gone() const { return destroyed_; }

  // Type name for logs and the text form seen by Lua.
  virtual std::string typeName() const { return "Component"; }

  template <class T = Component>
  Handle<T> handle() {
    return Handle<T>(std::weak_ptr<T>(std::static_pointer_cast<T>(shared_from_this())));
  }

 protected:
  Component() = default;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base versions do nothing and mark that the class has none, so the loop stops calling.
  virtual void Update() { Inherited(FrameCallback::Update); }
  virtual void LateUpdate() { Inherited(FrameCallback::LateUpdate); }
  virtual void FixedUpdate() { Inherited(FrameCallback::FixedUpdate); }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}
  // Trigger and collision notifications of the physics worlds (platform/physics/contact.h).
  virtual void OnContact(const ContactEvent& /*contact*/) {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class ComponentLifecycle;
  friend void Destroy(Component&);

  void Inherited(FrameCallback callback) { inherited_[static_cast<std::size_t>(callback)] = true; }
  bool inheritsCallback(FrameCallback callback) const { return inherited_[static_cast<std::size_t>(callback)]; }

  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableNotified_ = false;  // OnEnable ran without a matching OnDisable
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  bool destroyPending_ = false;
  std::array<bool, kFrameCallbackCount> inherited_{};
  // Slots in the engine's lists of the frame callbacks.
  std::array<std::size_t, kFrameCallbackCount> frameSlots_{kNoSlot, kNoSlot, kNoSlot};
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
};

}  // namespace tilehaven
