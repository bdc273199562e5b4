// ContactTracker: pair bookkeeping between steps and delivery to both objects.
#include "platform/physics/contact_tracker.h"

#include <algorithm>
#include <memory>

#include "platform/component.h"
#include "platform/engine_impl.h"
#include "platform/scene_object.h"

namespace tilehaven {
namespace {

Handle<Component> HandleOf(Component* component) { return component != nullptr ? component->handle() : Handle<Component>(); }

ContactKind KindOf(bool trigger, bool continuing) {
  if (trigger) return continuing ? ContactKind::TriggerStay : ContactKind::TriggerEnter;
  return continuing ? ContactKind::CollisionStay : ContactKind::CollisionEnter;
}

}  // namespace

// Collects one touch into the current step. The pair is stored under its address-ordered key, so
// (a, b) and (b, a) meet in one entry.
void ContactTracker::Touching(Touch touch) {
  Key key = KeyOf(touch.a, touch.b);
  // The record's sides must follow the key. When they swap, bodies and velocities go along and the
  // normals flip, since they have to point towards the new a.
  if (key.first != touch.a) {
    std::swap(touch.a, touch.b);
    std::swap(touch.rigidbodyA, touch.rigidbodyB);
    std::swap(touch.velocityA, touch.velocityB);
    for (ContactPoint& point : touch.contactsOnA) point.normal = point.normal * -1.0f;
  }
  // Only the first touch of a pair in a step fills in handles and velocities; later ones add
  // contacts and can turn the pair into a trigger pair, never back.
  auto [entry, added] = current_.try_emplace(key);
  Pair& pair = entry->second;
  if (added) {
    pair.a = HandleOf(touch.a);
    pair.b = HandleOf(touch.b);
    pair.rigidbodyA = HandleOf(touch.rigidbodyA);
    pair.rigidbodyB = HandleOf(touch.rigidbodyB);
    pair.trigger = touch.trigger;
    pair.velocityA = touch.velocityA;
    pair.velocityB = touch.velocityB;
  }
  // One pair may touch through several shapes (a capsule is three in 2D): one event, all points.
  pair.trigger = pair.trigger || touch.trigger;
  pair.contactsOnA.insert(pair.contactsOnA.end(), touch.contactsOnA.begin(), touch.contactsOnA.end());
}

void ContactTracker::Dispatch() {
  std::vector<Event> events;
  for (auto& [key, pair] : current_) {
    auto before = previous_.find(key);
    bool continuing = before != previous_.end();
    // A continuing pair keeps its number, which the sort below goes by; a pair that parted and
    // touches again gets a new one.
    pair.order = continuing ? before->second.order : nextOrder_++;
    events.push_back({KindOf(pair.trigger, continuing), pair});
  }
  for (const auto& [key, pair] : previous_) {
    if (current_.contains(key)) continue;
    Event exit{pair.trigger ? ContactKind::TriggerExit : ContactKind::CollisionExit, pair};
    exit.pair.contactsOnA.clear();
    events.push_back(std::move(exit));
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.pair.order < y.pair.order; });
  // Rolled over before the first handler runs: a Forget called from a handler then works on
  // finished maps, while the events hold copies of their pairs.
  previous_ = std::exchange(current_, {});
  for (const Event& event : events) {
    Tell(event, true);
    Tell(event, false);
  }
}

void ContactTracker::Forget(const Component& collider) {
  // A pair can be in either map, in current_ when it is reported but not dispatched yet. Left
  // there, its key could match a later collider at the same address.
  for (auto* pairs : {&previous_, &current_}) {
    std::erase_if(*pairs, [&](const auto& entry) { return entry.first.first == &collider || entry.first.second == &collider; });
  }
}

void ContactTracker::Tell(const Event& event, bool towardsA) const {
  const Pair& pair = event.pair;
  Component* self = towardsA ? pair.a.get() : pair.b.get();
  Component* other = towardsA ? pair.b.get() : pair.a.get();
  if (self == nullptr || other == nullptr) return;  // destroyed by an earlier handler of this step
  ContactEvent contact;
  contact.kind = event.kind;
  contact.dimension = dimension_;
  contact.otherCollider = other;
  if (!pair.trigger) {
    std::shared_ptr<Collision> collision =
        dimension_ == PhysicsDimension::TwoD ? std::make_shared<Collision2D>() : std::make_shared<Collision>();
    collision->collider = other->handle();
    collision->rigidbody = towardsA ? pair.rigidbodyB : pair.rigidbodyA;
    collision->contacts = pair.contactsOnA;
    if (!towardsA) {
      for (ContactPoint& point : collision->contacts) point.normal = point.normal * -1.0f;
    }
    // If A moved at 3 along x towards a resting B, A is told -3 and B is told 3.
    collision->relativeVelocity = towardsA ? pair.velocityB - pair.velocityA : pair.velocityA - pair.velocityB;
    contact.collision = std::move(collision);
  }
  // The copied shared pointers keep the components alive and the loop valid when a handler changes
  // the object's list; the enabled test is made afresh before each call.
  std::vector<std::shared_ptr<Component>> components = self->sceneObject().components();
  for (const auto& component : components) {
    if (component->isActiveAndEnabled()) ComponentLifecycle::Contact(*component, contact);
  }
}

}  // namespace tilehaven
