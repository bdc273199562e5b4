// A component that writes down the trigger and collision events its object receives, with the
// fixed step they came in, and helpers to check their sequence.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/physics/contact.h"
#include "platform/scene_object.h"

namespace tilehaven::test {

struct LoggedContact {
  std::uint64_t step;
  ContactKind kind;
  std::string other;                     // the other collider's object
  std::shared_ptr<Collision> collision;  // collisions only
};

class ContactLog : public Component {
 public:
  std::string typeName() const override { return "ContactLog"; }
  std::vector<LoggedContact> contacts;

  // The kinds in order, each run of equal kinds written once with its length: "Enter Stay*12 Exit".
  std::string Summary() const {
    std::string text;
    for (std::size_t i = 0; i < contacts.size();) {
      std::size_t j = i;
      while (j < contacts.size() && contacts[j].kind == contacts[i].kind) ++j;
      if (!text.empty()) text += " ";
      text += Name(contacts[i].kind);
      if (j - i > 1) text += "*" + std::to_string(j - i);
      i = j;
    }
    return text;
  }
  // True when no two events came in one step: once per pair per step, for a single pair.
  bool OnePerStep() const {
    for (std::size_t i = 1; i < contacts.size(); ++i) {
      if (contacts[i].step <= contacts[i - 1].step) return false;
    }
    return true;
  }
  // True when the steps have no gap from the first event to the last.
  bool EveryStep() const { return contacts.empty() || contacts.back().step - contacts.front().step + 1 == contacts.size(); }

  static const char* Name(ContactKind kind) {
    switch (kind) {
      case ContactKind::TriggerEnter: return "TriggerEnter";
      case ContactKind::TriggerStay: return "TriggerStay";
      case ContactKind::TriggerExit: return "TriggerExit";
      case ContactKind::CollisionEnter: return "Enter";
      case ContactKind::CollisionStay: return "Stay";
      case ContactKind::CollisionExit: return "Exit";
    }
    return "?";
  }

 protected:
  void OnContact(const ContactEvent& contact) override {
    contacts.push_back(
        {Engine::Current().time().fixedStepCount, contact.kind, contact.otherCollider->sceneObject().name(), contact.collision});
  }
};

}  // namespace tilehaven::test
