// ObjectKind: a kind of object known by its full name, our stand-in for a runtime's type objects.
//
// Version queries are registered by kind and created afresh for every query, and the kind
// queries of OrvoABTools (IsBaseByClass, IsImpInterface) answer from the same information. A
// kind records its full name ("OrvoABManager.GetProjectVersionDefault"), its base kind, the
// interfaces it implements (by full name, those of its bases included), and, for kinds of
// version queries, how to make one: plain kinds with a factory, component kinds by adding the
// component to a scene object. Component kinds are the kinds whose base chain reaches
// ComponentBase().
//
// C++ classes get their kind from Of<T>(), registered on first use under the class's qualified
// name with "::" written as "." (the binding layer registers kinds of its own by description);
// the first registration of a class decides its base.
// Kinds are type information, not state: once registered they live for the process, and the
// process reset leaves them alone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/component.h"
#include "platform/scene_object.h"
#include "resources/IGetProjectVersion.h"

namespace OrvoABManager {

class ObjectKind {
 public:
  using PlainFactory = std::function<std::shared_ptr<IGetProjectVersion>()>;
  // Adds a component of the kind to the object and returns it as the query it is.
  using ComponentFactory = std::function<IGetProjectVersion&(tilehaven::SceneObject&)>;

  struct Description {
    std::string fullName;
    const ObjectKind* base = nullptr;     // the direct base class, if registered
    std::vector<std::string> interfaces;  // full names of the interfaces it implements itself
    bool isInterface = false;
    PlainFactory createPlain;       // plain kinds of version queries
    ComponentFactory addComponent;  // component kinds of version queries
  };

  // Registers a kind. Throws std::invalid_argument for an empty or taken full name, an
  // interface with a base or a factory, or a factory that does not match the kind (a plain
  // factory on a component kind, a component factory on a plain one).
  static const ObjectKind& Register(Description description);
  // The registered kind with that full name, or nullptr.
  static const ObjectKind* Find(std::string_view fullName);
  // The kind registered for the C++ class of `instance` (its dynamic type), or nullptr.
  static const ObjectKind* OfInstance(const IGetProjectVersion& instance);

  // The kind of C++ class T, registered on first use. `Base`, when given, must be a registered
  // base class of T; otherwise a component class has ComponentBase() as its base.
  template <class T, class Base = void>
  static const ObjectKind& Of();

  // A C++ class's qualified name with namespaces joined by "." ("OrvoABManager.CheckUpdateResult").
  static std::string QualifiedName(const std::type_info& type);

  // The base of every component kind ("tilehaven.Component").
  static const ObjectKind& ComponentBase();
  // The interface kind "OrvoABManager.IGetProjectVersion".
  static const ObjectKind& VersionQueryInterface();

  const std::string& fullName() const { return fullName_; }
  const ObjectKind* base() const { return base_; }
  bool isInterface() const { return isInterface_; }
  // This kind is `other` or derives from it through its chain of base kinds.
  bool IsOrDerivesFrom(const ObjectKind& other) const;
  // The interface list, the bases' included, holds `interfaceName`.
  bool Implements(std::string_view interfaceName) const;
  bool isComponent() const { return IsOrDerivesFrom(ComponentBase()); }
  // Whether instances can be made: a version-query kind with a factory.
  bool canCreate() const { return static_cast<bool>(createPlain_) || static_cast<bool>(addComponent_); }

  // A new instance of a plain kind; throws std::logic_error for other kinds.
  std::shared_ptr<IGetProjectVersion> CreatePlain() const;
  // Adds a component of this kind to `object`; throws std::logic_error for other kinds.
  IGetProjectVersion& AddComponentTo(tilehaven::SceneObject& object) const;

  ObjectKind(const ObjectKind&) = delete;
  ObjectKind& operator=(const ObjectKind&) = delete;

 private:
  struct Registry;
  static Registry& TheRegistry();
  explicit ObjectKind(Description description);
  static const ObjectKind& RegisterType(std::type_index type, Description description);
  static const ObjectKind* FindType(std::type_index type);

  std::string fullName_;
  const ObjectKind* base_ = nullptr;
  std::vector<std::string> interfaces_;
  bool isInterface_ = false;
  PlainFactory createPlain_;
  ComponentFactory addComponent_;
};

template <class T, class Base>
const ObjectKind& ObjectKind::Of() {
  if constexpr (std::is_same_v<T, IGetProjectVersion>) {
    return VersionQueryInterface();
  } else if constexpr (std::is_same_v<T, tilehaven::Component>) {
    return ComponentBase();
  } else {
    static_assert(std::is_class_v<T>, "kinds are made of classes");
    static_assert(std::is_void_v<Base> || std::is_base_of_v<Base, T>, "Base must be a base class of T");
    static const ObjectKind& kind = []() -> const ObjectKind& {
      if (const ObjectKind* known = FindType(typeid(T))) return *known;
      Description description;
      description.fullName = QualifiedName(typeid(T));
      if constexpr (!std::is_void_v<Base>) {
        description.base = &Of<Base>();
      } else if constexpr (std::is_base_of_v<tilehaven::Component, T>) {
        description.base = &ComponentBase();
      }
      constexpr bool isQuery = std::is_base_of_v<IGetProjectVersion, T>;
      if constexpr (isQuery) description.interfaces.push_back(VersionQueryInterface().fullName());
      if constexpr (isQuery && !std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        if constexpr (std::is_base_of_v<tilehaven::Component, T>) {
          description.addComponent = [](tilehaven::SceneObject& object) -> IGetProjectVersion& { return object.AddComponent<T>(); };
        } else {
          description.createPlain = [] { return std::shared_ptr<IGetProjectVersion>(std::make_shared<T>()); };
        }
      }
      return RegisterType(typeid(T), std::move(description));
    }();
    return kind;
  }
}

}  // namespace OrvoABManager
