// One component's serialised fields in a template, as its type's apply function reads them.
//
// Readers leave the target unchanged when the key is missing or null and fail the template
// (with source, node and field in the message) when the value has another shape. Shapes:
// numbers and booleans as JSON; vectors as [x, y] or [x, y, z]; colours as [r, g, b, a] (0 to 1,
// alpha optional) or "#RRGGBB" / "#RRGGBBAA"; enumerations as their name or their number.
//
// References to other nodes, {"ref": "path"} or {"ref": "path", "component": "Type"}, and
// callbacks, [{"target": {"ref": "path", "component": "Type"}, "method": "Name", "argument": v}],
// are resolved after the whole tree is built; the reader's target must live until then (a field
// of the component being built does).
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/handle.h"
#include "platform/templates/component_factory.h"
#include "platform/templates/template_build.h"
#include "platform/ui/geometry.h"
#include "platform/ui/ui_event.h"
#include "platform/vector3.h"

namespace tilehaven {

// A reference after resolution: the node, and the component type the reference named, if any.
struct ReferenceTarget {
  SceneObject* object = nullptr;  // none for a null entry of a reference list
  std::string componentType;
};

// A template-bound call, resolved and checked against the event it is bound to.
struct BoundCall {
  Handle<Component> target;
  MethodEntry method;
  std::optional<MethodArgument> argument;  // the argument written in the template, if any
  std::string description;                 // "StartUpPanel.OnRetry on Panel/Root"
};
// Calls a bound method with its template argument or else the event's value; a target that is
// gone by then is reported as a warning and skipped.
void InvokeBoundCall(const BoundCall& call, const MethodArgument& eventValue);

class SerializedFields {
 public:
  SerializedFields(TemplateBuild& build, TemplateBuild::FieldsState& state) : build_(&build), state_(&state) {}

  bool Has(std::string_view key) const;
  void Read(std::string_view key, bool& out) const;
  void Read(std::string_view key, int& out) const;
  void Read(std::string_view key, float& out) const;
  void Read(std::string_view key, std::string& out) const;
  void Read(std::string_view key, Vector2& out) const;
  void Read(std::string_view key, Vector3& out) const;
  void Read(std::string_view key, Color& out) const;
  void Read(std::string_view key, std::vector<std::string>& out) const;

  // An enumeration by name (`names` in numbering order from 0) or by number.
  template <class E>
  requires std::is_enum_v<E>
  void ReadEnum(std::string_view key, E& out, std::initializer_list<std::string_view> names) const {
    if (auto index = EnumIndex(key, names)) out = static_cast<E>(*index);
  }

  // The value under `key` (marked as read), or none when it is missing or null: for fields
  // whose shape their reader checks itself.
  const TemplateValue* Value(std::string_view key) const { return Take(key); }

  // A nested object, or the objects of a list.
  std::optional<SerializedFields> Object(std::string_view key) const;
  std::vector<SerializedFields> Array(std::string_view key) const;

  void ReadReference(std::string_view key, std::function<void(const ReferenceTarget&)> assign) const;
  void ReadReferenceList(std::string_view key, std::function<void(const std::vector<ReferenceTarget>&)> assign) const;
  template <class T>
  void ReadReference(std::string_view key, Handle<T>& out) const {
    // By value: the deferred step runs after this reader is gone.
    ReadReference(key, [self = *this, &out, key = std::string(key)](const ReferenceTarget& target) {
      out = Handle<T>(self.Resolve<T>(target, key));
    });
  }

  template <class... Args>
  void ReadCallbacks(std::string_view key, UiEvent<Args...>& event) const {
    ReadBoundCalls(key, EventArgumentKind<Args...>(), [&event](std::vector<BoundCall> calls) {
      for (BoundCall& call : calls) {
        event.AddPersistentCall([call](Args... args) { InvokeBoundCall(call, ToArgument(args...)); });
      }
    });
  }

  // "source: Root/Child: Type.key" for messages.
  std::string Where(std::string_view key) const;
  [[noreturn]] void Fail(std::string_view key, const std::string& problem) const;
  TemplateBuild& build() const { return *build_; }

 private:
  const TemplateValue* Take(std::string_view key) const;
  std::optional<int> EnumIndex(std::string_view key, std::initializer_list<std::string_view> names) const;
  ReferenceTarget ResolveReference(const TemplateValue& value, const std::string& key) const;
  Component* FindComponent(const ReferenceTarget& target, const std::string& key) const;
  void ReadBoundCalls(std::string_view key, ArgumentKind eventKind, std::function<void(std::vector<BoundCall>)> bind) const;

  template <class T>
  std::weak_ptr<T> Resolve(const ReferenceTarget& target, const std::string& key) const {
    if (target.object == nullptr) return {};
    if constexpr (std::is_same_v<T, SceneObject>) {
      return target.object->weak_from_this();
    } else {
      Component* found = FindComponent(target, key);
      T* typed = found != nullptr ? dynamic_cast<T*>(found) : target.object->GetComponent<T>();
      if (typed == nullptr) {
        Fail(key, "refers to \"" + target.object->transform().path() + "\", which has no component of the kind this field needs");
      }
      return std::static_pointer_cast<T>(typed->shared_from_this());
    }
  }

  template <class... Args>
  static constexpr ArgumentKind EventArgumentKind() {
    if constexpr (sizeof...(Args) == 0) {
      return ArgumentKind::None;
    } else if constexpr (sizeof...(Args) == 1) {
      return ComponentFactory::KindOf<std::remove_cvref_t<Args>...>();
    } else {
      return ArgumentKind::Other;
    }
  }
  static MethodArgument ToArgument() { return {}; }
  template <class A>
  static MethodArgument ToArgument(const A& value) {
    using Plain = std::remove_cvref_t<A>;
    if constexpr (ComponentFactory::KindOf<Plain>() == ArgumentKind::Other) {
      return {};
    } else {
      return MethodArgument(value);
    }
  }
  template <class A, class B, class... More>
  static MethodArgument ToArgument(const A&, const B&, const More&...) {
    return {};
  }

  TemplateBuild* build_;
  TemplateBuild::FieldsState* state_;
};

}  // namespace tilehaven
