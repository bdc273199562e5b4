// The component factory of templates and scenes: component types by name, with the function
// that applies their serialised fields, and the named methods that template-bound callbacks
// (a button's click calling a method of a component on another node) may call.
//
// Registrations are the process's type table: made once at start-up by each subsystem for its
// own types (the platform's UI components are registered on first use), never cleared, and
// the same for every engine, so the platform's process reset leaves them alone.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/component.h"
#include "platform/scene_object.h"

namespace tilehaven {

class SerializedFields;

// What a bound method takes: nothing, or one value of these kinds. `Other` marks event values
// that no method can take (a pointer event record, a scroll position).
enum class ArgumentKind : int { None = 0, Bool = 1, Int = 2, Float = 3, String = 4, Other = 5 };
using MethodArgument = std::variant<std::monostate, bool, int, float, std::string>;

const char* ArgumentKindName(ArgumentKind kind);

struct MethodEntry {
  std::string typeName;
  std::string methodName;
  ArgumentKind argument = ArgumentKind::None;
  std::function<void(Component&, const MethodArgument&)> call;
};

struct ComponentType {
  std::string name;
  // Adds the component to the object (or, for a single-instance type, returns the one it has).
  std::function<Component&(SceneObject&)> create;
  std::function<void(Component&, const SerializedFields&)> apply;
  // Finds a component of this type on an object, for references that name the type.
  std::function<Component*(SceneObject&)> find;
};

class ComponentFactory {
 public:
  static ComponentFactory& Global();

  template <class T>
  void Register(std::string name, std::function<void(T&, const SerializedFields&)> apply) {
    Add<T>(std::move(name), std::move(apply), [](SceneObject& object) -> Component& { return object.AddComponent<T>(); });
  }
  // A type an object has at most once (Transform, RectTransform): applied to the existing one.
  template <class T>
  void RegisterSingle(std::string name, std::function<void(T&, const SerializedFields&)> apply) {
    Add<T>(std::move(name), std::move(apply), [](SceneObject& object) -> Component& {
      if (T* existing = object.GetComponent<T>()) return *existing;
      return object.AddComponent<T>();
    });
  }

  // Named methods for template-bound callbacks: no argument, or one bool, int, float or text.
  template <class T>
  void RegisterMethod(std::string type, std::string method, std::function<void(T&)> call) {
    AddMethod(
        {type, method, ArgumentKind::None, [call = std::move(call)](Component& c, const MethodArgument&) { call(dynamic_cast<T&>(c)); }});
  }
  template <class T, class A>
  void RegisterMethod(std::string type, std::string method, std::function<void(T&, A)> call) {
    using Plain = std::remove_cvref_t<A>;
    AddMethod({type, method, KindOf<Plain>(), [call = std::move(call)](Component& c, const MethodArgument& argument) {
                 call(dynamic_cast<T&>(c), std::get<Plain>(argument));
               }});
  }
  // Member functions: void (T::*)() or void (T::*)(A).
  template <class T>
  void RegisterMethod(std::string type, std::string method, void (T::*member)()) {
    RegisterMethod<T>(std::move(type), std::move(method), std::function<void(T&)>([member](T& c) { (c.*member)(); }));
  }
  template <class T, class A>
  void RegisterMethod(std::string type, std::string method, void (T::*member)(A)) {
    RegisterMethod<T, A>(std::move(type), std::move(method), std::function<void(T&, A)>([member](T& c, A a) { (c.*member)(a); }));
  }

  const ComponentType* FindType(std::string_view name) const;
  const MethodEntry* FindMethod(std::string_view type, std::string_view method) const;

  template <class A>
  static constexpr ArgumentKind KindOf() {
    if constexpr (std::is_same_v<A, bool>)
      return ArgumentKind::Bool;
    else if constexpr (std::is_same_v<A, int>)
      return ArgumentKind::Int;
    else if constexpr (std::is_same_v<A, float>)
      return ArgumentKind::Float;
    else if constexpr (std::is_same_v<A, std::string>)
      return ArgumentKind::String;
    else
      return ArgumentKind::Other;
  }

 private:
  ComponentFactory() = default;
  template <class T>
  void Add(std::string name, std::function<void(T&, const SerializedFields&)> apply, std::function<Component&(SceneObject&)> create) {
    static_assert(std::is_base_of_v<Component, T>);
    ComponentType type;
    type.name = name;
    type.create = std::move(create);
    type.apply = [apply = std::move(apply)](Component& c, const SerializedFields& fields) { apply(dynamic_cast<T&>(c), fields); };
    type.find = [](SceneObject& object) -> Component* { return object.GetComponent<T>(); };
    AddType(std::move(type));
  }
  void AddType(ComponentType type);
  void AddMethod(MethodEntry entry);

  std::map<std::string, ComponentType, std::less<>> types_;
  std::map<std::string, MethodEntry, std::less<>> methods_;  // by "Type.Method"
};

}  // namespace tilehaven
