// IReuseable: a component on a pooled object's root told when the pools hand it out and take it
// back. Only the first such component of the root is called.
#pragma once

class IReuseable {
 public:
  virtual ~IReuseable() = default;
  // After the copy was taken from its pool or newly made, before it goes to its new parent.
  virtual void OnSpawn() = 0;
  // After the copy was deactivated and queued in its pool.
  virtual void OnUnSpawn() = 0;
};
