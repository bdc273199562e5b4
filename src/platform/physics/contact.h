// What trigger and collision notifications carry to the components of the two objects.
//
// After every physics step each world compares the pairs of colliders that touch with the pairs
// of the step before: a new pair is an enter, a continuing one a stay, a pair that no longer
// touches an exit, each once per pair and step. A pair in which either collider is a trigger
// reports trigger events (with the other collider), any other pair collision events (with a
// collision record). Both objects of a pair are told, each about the other.
#pragma once

#include <memory>
#include <vector>

#include "platform/handle.h"
#include "platform/vector3.h"

namespace tilehaven {

class Component;

enum class ContactKind { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionStay, CollisionExit };
enum class PhysicsDimension { ThreeD, TwoD };

struct ContactPoint {
  Vector3 point;         // world position
  Vector3 normal;        // from the other collider towards this one
  float separation = 0;  // negative while the shapes overlap
};

// A collision seen from one of the two objects. 2D records have z = 0 throughout.
struct Collision {
  virtual ~Collision() = default;
  Handle<Component> collider;          // the other object's collider
  Handle<Component> rigidbody;         // the other collider's rigid body, none for a static collider
  std::vector<ContactPoint> contacts;  // empty for an exit
  Vector3 relativeVelocity;            // the other body's velocity minus this one's
};
struct Collision2D : Collision {};

struct ContactEvent {
  ContactKind kind = ContactKind::TriggerEnter;
  PhysicsDimension dimension = PhysicsDimension::ThreeD;
  Component* otherCollider = nullptr;
  std::shared_ptr<Collision> collision;  // collision events only; a Collision2D in 2D

  bool isTrigger() const {
    return kind == ContactKind::TriggerEnter || kind == ContactKind::TriggerStay || kind == ContactKind::TriggerExit;
  }
};

}  // namespace tilehaven
