// The registry of object kinds: full names, base chains, interfaces and factories.
#include "resources/ObjectKind.h"

#include <cxxabi.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <stdexcept>

namespace OrvoABManager {

// Kinds never move or go away: Of<T>() keeps a reference to its kind in a local static. The two
// kinds every registry has are made with it, so their names can never be taken by another kind.
struct ObjectKind::Registry {
  // Owns the kinds; the maps and the two pointers below only refer to them, so an element must not
  // be erased or replaced.
  std::deque<std::unique_ptr<ObjectKind>> kinds;
  // std::less<> lets Find look up a string_view without building a std::string.
  std::map<std::string, const ObjectKind*, std::less<>> byName;
  // Holds only kinds added together with a C++ type; kinds from Register() are found by name
  // alone.
  std::map<std::type_index, const ObjectKind*> byType;
  const ObjectKind* componentBase = nullptr;
  const ObjectKind* versionQueryInterface = nullptr;

  // Calls Add directly instead of Register: the checks there go through Find to TheRegistry(),
  // whose static is still being initialised at this point, and re-entering that initialisation is
  // undefined behaviour.
  Registry() {
    Description component;
    component.fullName = "tilehaven.Component";
    componentBase = &Add(typeid(tilehaven::Component), std::move(component));
    Description query;
    query.fullName = "OrvoABManager.IGetProjectVersion";
    query.isInterface = true;
    versionQueryInterface = &Add(typeid(IGetProjectVersion), std::move(query));
  }

  // Checks nothing itself. emplace keeps an existing entry, so a repeated name would leave the new
  // kind stored but unreachable by name; RegisterType therefore runs CheckDescription first.
  const ObjectKind& Add(std::type_index type, Description description) {
    kinds.push_back(std::unique_ptr<ObjectKind>(new ObjectKind(std::move(description))));
    const ObjectKind& kind = *kinds.back();
    // The name is read back from the stored kind because the description has been moved from.
    byName.emplace(kind.fullName(), &kind);
    byType.emplace(type, &kind);
    return kind;
  }
};

namespace {

// Never returns normally; CheckDescription relies on that to stop at the first broken rule.
void Refuse(const std::string& fullName, const std::string& problem) {
  throw std::invalid_argument("cannot register the kind \"" + fullName + "\": " + problem);
}

// Runs before anything is stored, so a refused description leaves the registry as it was. A
// description without a factory passes, and its kind then reports canCreate() as false.
void CheckDescription(const ObjectKind::Description& description) {
  const std::string& name = description.fullName;
  if (name.empty()) Refuse(name, "the full name is empty");
  if (ObjectKind::Find(name) != nullptr) Refuse(name, "a kind of that name is registered already");
  // Judged from the base, as the kind itself does not exist yet: a description without a base is
  // never a component kind.
  bool isComponent = description.base != nullptr && description.base->isComponent();
  bool hasFactory = description.createPlain || description.addComponent;
  if (description.isInterface && (description.base != nullptr || hasFactory)) {
    Refuse(name, "an interface has no base class and no factory");
  }
  if (description.createPlain && description.addComponent) Refuse(name, "a kind has one factory, not two");
  if (description.createPlain && isComponent) Refuse(name, "a component kind is made by adding the component");
  if (description.addComponent && !isComponent) Refuse(name, "only a component kind is added to a scene object");
}

}  // namespace

ObjectKind::Registry& ObjectKind::TheRegistry() {
  // Built on first use, so kinds can be registered from the initialisers of other static objects
  // whatever order those run in.
  static Registry registry;
  return registry;
}

ObjectKind::ObjectKind(Description description)
    : fullName_(std::move(description.fullName)),
      base_(description.base),
      interfaces_(std::move(description.interfaces)),
      isInterface_(description.isInterface),
      createPlain_(std::move(description.createPlain)),
      addComponent_(std::move(description.addComponent)) {}

const ObjectKind& ObjectKind::Register(Description description) {
  CheckDescription(description);
  Registry& registry = TheRegistry();
  // Plain new is needed because the constructor is private and std::make_unique could not reach
  // it. No type entry is made, so OfInstance does not find this kind.
  registry.kinds.push_back(std::unique_ptr<ObjectKind>(new ObjectKind(std::move(description))));
  const ObjectKind& kind = *registry.kinds.back();
  registry.byName.emplace(kind.fullName(), &kind);
  return kind;
}

const ObjectKind& ObjectKind::RegisterType(std::type_index type, Description description) {
  CheckDescription(description);
  return TheRegistry().Add(type, std::move(description));
}

const ObjectKind* ObjectKind::Find(std::string_view fullName) {
  const auto& byName = TheRegistry().byName;
  auto at = byName.find(fullName);
  return at == byName.end() ? nullptr : at->second;
}

const ObjectKind* ObjectKind::FindType(std::type_index type) {
  const auto& byType = TheRegistry().byType;
  auto at = byType.find(type);
  return at == byType.end() ? nullptr : at->second;
}

// typeid on a reference to a polymorphic class gives the dynamic type. The match is exact: an
// object of an unregistered subclass yields nullptr even when its base class is registered.
const ObjectKind* ObjectKind::OfInstance(const IGetProjectVersion& instance) { return FindType(typeid(instance)); }

const ObjectKind& ObjectKind::ComponentBase() { return *TheRegistry().componentBase; }

const ObjectKind& ObjectKind::VersionQueryInterface() { return *TheRegistry().versionQueryInterface; }

std::string ObjectKind::QualifiedName(const std::type_info& type) {
  int status = 0;
  // The result is allocated with malloc and belongs to the caller, hence std::free below, which
  // accepts the null pointer of a failed call. On failure the mangled name is used instead.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  // Written the way the type objects of scripts name classes: namespaces joined with ".".
  std::string dotted;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // At the last character compare() sees a shorter piece, so it cannot run past the end. "A::B"
    // becomes "A.B", the extra ++i stepping over the second colon.
    if (name.compare(i, 2, "::") == 0) {
      dotted += '.';
      ++i;
    } else {
      dotted += name[i];
    }
  }
  return dotted;
}

// Compares addresses, which is enough because kinds cannot be copied. The walk starts at this
// kind, so each kind counts as deriving from itself, and it ends because bases are set only at
// construction.
bool ObjectKind::IsOrDerivesFrom(const ObjectKind& other) const {
  for (const ObjectKind* at = this; at != nullptr; at = at->base_) {
    if (at == &other) return true;
  }
  return false;
}

// Each kind lists only its own interfaces, so the bases are searched too. The interface kind does
// not list itself: asked for its own name, it answers false.
bool ObjectKind::Implements(std::string_view interfaceName) const {
  for (const ObjectKind* at = this; at != nullptr; at = at->base_) {
    for (const std::string& name : at->interfaces_) {
      if (name == interfaceName) return true;
    }
  }
  return false;
}

// The factory is empty for component kinds, interfaces, and classes that are abstract or lack a
// default constructor; canCreate() alone does not tell a plain kind from a component kind.
std::shared_ptr<IGetProjectVersion> ObjectKind::CreatePlain() const {
  if (!createPlain_) throw std::logic_error("the kind \"" + fullName_ + "\" is not a plain kind that can be created");
  return createPlain_();
}

// Returns a reference, not a shared_ptr, so the caller does not keep the component alive by
// holding the result.
IGetProjectVersion& ObjectKind::AddComponentTo(tilehaven::SceneObject& object) const {
  if (!addComponent_) throw std::logic_error("the kind \"" + fullName_ + "\" is not a component kind that can be added");
  return addComponent_(object);
}

}  // namespace OrvoABManager
