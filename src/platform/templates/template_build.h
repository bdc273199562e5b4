// The state of one template or scene instantiation in progress; internal to the platform.
//
// Objects are built first; references to other nodes and template-bound callbacks are resolved
// afterwards, in the order they were read, once every node exists. Every field a component type
// did not read is reported, so a misspelt field does not go unnoticed.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/templates/template_value.h"

namespace tilehaven {

class SceneObject;

// A template that cannot be built: its text names the source, the node and the field.
class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TemplateBuild {
 public:
  struct FieldsState {
    const TemplateValue* value = nullptr;
    std::string location;  // "Root/Child: Button" or "... Button.onClick[0]"
    std::set<std::string, std::less<>> consumed;
  };

  TemplateBuild(std::string source, bool scene) : source_(std::move(source)), scene_(scene) {}

  const std::string& source() const { return source_; }
  void AddRoot(SceneObject& root) { roots_.push_back(&root); }
  const std::vector<SceneObject*>& roots() const { return roots_; }

  // A node by its path: from the template root ("" is the root), or, in a scene, starting with
  // the name of a top-level object. None when there is no such node.
  SceneObject* Find(const std::string& path) const;

  FieldsState& Track(const TemplateValue& value, std::string location);
  void Defer(std::function<void()> step) { deferred_.push_back(std::move(step)); }
  void RunDeferred();
  void CheckUnreadFields() const;

  [[noreturn]] void Fail(const std::string& location, const std::string& problem) const;

 private:
  std::string source_;
  bool scene_;
  std::vector<SceneObject*> roots_;
  std::deque<FieldsState> fields_;  // a deque: states keep their address as more are added
  std::vector<std::function<void()>> deferred_;
};

}  // namespace tilehaven
