// The process's component type table and method registry.
#include "platform/templates/component_factory.h"

#include <stdexcept>

#include "platform/ui/ui_component_types.h"

namespace tilehaven {
namespace {

// Keeps two process-wide tables, component types by name and callable methods by a joined key such
// as "Button.Click", and looks entries up in them. The header's templates wrap typed functions
// into entries and pass them to AddType and AddMethod.
std::string MethodKey(std::string_view type, std::string_view method) { return std::string(type) + "." + std::string(method); }

}  // namespace

ComponentFactory& ComponentFactory::Global() {
  static ComponentFactory factory;
  // Runs once. The factory is passed in because calling Global() from inside this initialiser
  // would re-enter it.
  static const bool registered = (RegisterPlatformComponentTypes(factory), true);
  (void)registered;
  return factory;
}

void ComponentFactory::AddType(ComponentType type) {
  if (type.name.empty()) throw std::invalid_argument("a component type needs a name");
  // Copied first, because the type is then moved into the map together with its name.
  std::string name = type.name;
  // Registering a name again replaces the earlier entry.
  types_.insert_or_assign(std::move(name), std::move(type));
}

void ComponentFactory::AddMethod(MethodEntry entry) {
  if (entry.typeName.empty() || entry.methodName.empty()) {
    throw std::invalid_argument("a bound method needs a type and a method name, got \"" + entry.typeName + "." + entry.methodName + "\"");
  }
  std::string key = MethodKey(entry.typeName, entry.methodName);
  methods_.insert_or_assign(std::move(key), std::move(entry));
}

const ComponentType* ComponentFactory::FindType(std::string_view name) const {
  auto found = types_.find(name);
  // Map nodes do not move, so the pointer stays valid when more types are added.
  return found != types_.end() ? &found->second : nullptr;
}

const MethodEntry* ComponentFactory::FindMethod(std::string_view type, std::string_view method) const {
  auto found = methods_.find(MethodKey(type, method));
  return found != methods_.end() ? &found->second : nullptr;
}

}  // namespace tilehaven
