// ContactTracker: turns the touching pairs of one physics step into enter, stay and exit events.
//
// A world reports every pair of colliders that touches after its step (Touching), then calls
// Dispatch: pairs new since the step before get an enter, continuing pairs a stay, pairs of the
// step before that no longer touch an exit, each once per pair in the order the pairs first
// touched. Both objects are told, each about the other. A collider that leaves the world is
// forgotten at once (its pairs end without an exit), so no stale collider is ever reported.
//
// Delivery goes to the active and enabled components of each collider's object, after the
// step, from a snapshot: a handler may move, disable or destroy bodies and colliders.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/handle.h"
#include "platform/physics/contact.h"
#include "platform/vector3.h"

namespace tilehaven {

class Component;

struct Touch {
  Component* a = nullptr;
  Component* b = nullptr;
  Component* rigidbodyA = nullptr;  // none for a static collider
  Component* rigidbodyB = nullptr;
  bool trigger = false;
  std::vector<ContactPoint> contactsOnA;  // normals pointing from b towards a
  Vector3 velocityA;                      // the bodies' velocities before the step
  Vector3 velocityB;
};

class ContactTracker {
 public:
  explicit ContactTracker(PhysicsDimension dimension) : dimension_(dimension) {}

  void Touching(Touch touch);
  void Dispatch();
  void Forget(const Component& collider);

 private:
  using Key = std::pair<const Component*, const Component*>;
  struct Pair {
    Handle<Component> a, b, rigidbodyA, rigidbodyB;
    bool trigger = false;
    std::vector<ContactPoint> contactsOnA;
    Vector3 velocityA, velocityB;
    std::uint64_t order = 0;  // when the pair first touched
  };
  struct Event {
    ContactKind kind;
    Pair pair;
  };
  static Key KeyOf(const Component* a, const Component* b) { return a < b ? Key{a, b} : Key{b, a}; }
  void Tell(const Event& event, bool towardsA) const;

  PhysicsDimension dimension_;
  std::map<Key, Pair> previous_;
  std::map<Key, Pair> current_;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace tilehaven
