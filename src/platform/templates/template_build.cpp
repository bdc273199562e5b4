// Instantiation state: node lookup by path, deferred resolution and unread-field checks.
#include "platform/templates/template_build.h"

#include "platform/scene_object.h"

namespace tilehaven {

// Looks up nodes and holds the work left over from building a tree: tracked field objects and
// deferred steps. Steps run once the nodes exist, and the unread-field check comes after them
// because they mark keys too.
SceneObject* TemplateBuild::Find(const std::string& path) const {
  if (roots_.empty()) return nullptr;
  if (!scene_) {
    if (path.empty()) return roots_.front();
    Transform* found = roots_.front()->transform().Find(path);
    return found != nullptr ? &found->sceneObject() : nullptr;
  }
  std::size_t slash = path.find('/');
  std::string first = path.substr(0, slash);
  for (SceneObject* root : roots_) {
    if (root->name() != first) continue;
    // The first top-level object with a matching name decides; a failed search below it does not
    // try later ones.
    if (slash == std::string::npos) return root;
    Transform* found = root->transform().Find(path.substr(slash + 1));
    return found != nullptr ? &found->sceneObject() : nullptr;
  }
  return nullptr;
}

TemplateBuild::FieldsState& TemplateBuild::Track(const TemplateValue& value, std::string location) {
  fields_.push_back(FieldsState{&value, std::move(location), {}});
  return fields_.back();
}

void TemplateBuild::RunDeferred() {
  // By index: a step may defer more steps (a reference list resolving callbacks).
  for (std::size_t i = 0; i < deferred_.size(); ++i) {
    // Moved out first, because a step that defers another may reallocate the vector and destroy
    // the function while it runs.
    std::function<void()> step = std::move(deferred_[i]);
    step();
  }
  deferred_.clear();
}

void TemplateBuild::CheckUnreadFields() const {
  for (const FieldsState& state : fields_) {
    for (const auto& [key, value] : state.value->members()) {
      if (!state.consumed.contains(key)) Fail(state.location + "." + key, "is not a field of this component type");
    }
  }
}

void TemplateBuild::Fail(const std::string& location, const std::string& problem) const {
  throw TemplateError(source_ + ": " + location + " " + problem);
}

}  // namespace tilehaven
