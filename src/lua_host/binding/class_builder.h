// Declarative class registration: Class<T> and Enum<E> (the registration API).
//
//   Class<Counter>(L, "Test.Counter")                    // global table Test, class Counter
//       .Base<CounterBase>()                             // first: inherits members and statics
//       .Constructor<>()                                 // Test.Counter.New()
//       .Constructor<int>()                              // Test.Counter.New(5)
//       .Method("Add", &Counter::Add,                    // overload set: Add(n), Add(a, b = 1)
//               WithDefaults(&Counter::AddTwo, 1))
//       .Field("value", &Counter::value)                 // rw
//       .ReadOnly("doubled", &Counter::doubled)          // r: assignment is a Lua error
//       .Property("name", &Counter::name, &Counter::SetName)
//       .Static("Make", &Counter::Make)                  // Test.Counter.Make(...)
//       .StaticField("instances", &Counter::instances)
//       .Constant("kMax", 10);
//   Enum<Color>(L, "Test.Color").Value("Red", Color::Red).Value("Green", Color::Green);
//
// Methods and property getters accept member function pointers, data member pointers and
// callables whose first parameter is the object (T&, const T&, T*). A name given to Method or
// Static again adds forms to the same overload set. Registration happens before scripts run;
// misuse (a base registered later, a name registered twice) throws std::logic_error.
#pragma once

#include <lua.hpp>

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "lua_host/binding/bound_function.h"
#include "lua_host/binding/class_registry.h"
#include "lua_host/binding/lua_call.h"
#include "lua_host/binding/lua_callback.h"
#include "lua_host/binding/lua_context.h"
#include "lua_host/binding/lua_value.h"
#include "lua_host/binding/type_names.h"
#include "platform/wait_object.h"

namespace tilehaven::lua {

// ---- forms -------------------------------------------------------------------------------

template <class F, class Defaults>
class StaticForm final : public Form {
  using Sig = Signature<F>;
  using Args = Arguments<typename Sig::Params, Defaults>;

 public:
  // The accepted range comes from the signature and the defaults: two parameters with one default
  // accept one or two arguments. DescribeForm reads the member defaults_, because the parameter
  // has been moved from by then.
  StaticForm(F function, Defaults defaults) : function_(std::move(function)), defaults_(std::move(defaults)) {
    minArgs = Args::kRequired;
    maxArgs = Args::kCount;
    DescribeForm<typename Sig::Params, typename Sig::Result>(*this, defaults_);
  }
  bool Matches(lua_State* L, int first, int count) const override { return Args::Matches(L, first, count); }
  int Call(lua_State* L, void*, int first, int count) const override {
    // Apply hands the converted arguments to the outer lambda. The inner one delays the call until
    // InvokeAndPush makes it, and its decltype(auto) keeps a reference result a reference.
    return Args::Apply(L, first, count, defaults_, [&](auto&&... args) {
      return InvokeAndPush<typename Sig::Result>(
          L, [&]() -> decltype(auto) { return std::invoke(function_, std::forward<decltype(args)>(args)...); });
    });
  }

 private:
  F function_;
  Defaults defaults_;
};

// The parameters Lua passes to a method: all of a member function's, all but the object for
// other callables.
template <class Params, bool kMemberPointer>
struct MethodParams {
  using type = Params;
};
// A callable such as (Counter&, int) shows Lua just (int), because its first parameter is filled
// from self.
template <class Params>
struct MethodParams<Params, false> {
  using type = typename TupleTail<Params>::type;
};

// One overload of a method. Unlike StaticForm it uses self, and it counts and converts just the
// parameters Lua passes explicitly.
template <class T, class F, class Defaults>
class MethodForm final : public Form {
  using Sig = Signature<F>;
  // The signature's Class is void for callables that are not member pointers, which tells the two
  // ways of calling apart.
  static constexpr bool kMemberPointer = !std::is_void_v<typename Sig::Class>;
  using Visible = typename MethodParams<typename Sig::Params, kMemberPointer>::type;
  using Args = Arguments<Visible, Defaults>;

 public:
  // Self counts in neither bound: a callable (Counter&, int) gets minArgs = 1 and maxArgs = 1.
  MethodForm(F function, Defaults defaults) : function_(std::move(function)), defaults_(std::move(defaults)) {
    minArgs = Args::kRequired;
    maxArgs = Args::kCount;
    DescribeForm<Visible, typename Sig::Result>(*this, defaults_);
  }
  bool Matches(lua_State* L, int first, int count) const override { return Args::Matches(L, first, count); }
  int Call(lua_State* L, void* self, int first, int count) const override {
    // ResolveSelf has already converted the pointer to the owner class, which is T for forms added
    // by Class<T>. The cast from void* adjusts nothing, so a pointer to some other base would give
    // a wrong address.
    T* object = static_cast<T*>(self);
    return Args::Apply(L, first, count, defaults_, [&](auto&&... args) {
      return InvokeAndPush<typename Sig::Result>(L, [&]() -> decltype(auto) {
        // std::invoke accepts the object as a pointer for member pointers; other callables get a
        // pointer or a reference, as their first parameter asks.
        if constexpr (kMemberPointer) {
          return std::invoke(function_, object, std::forward<decltype(args)>(args)...);
        } else if constexpr (std::is_pointer_v<std::tuple_element_t<0, typename Sig::Params>>) {
          return std::invoke(function_, object, std::forward<decltype(args)>(args)...);
        } else {
          // Passed as an lvalue, so T& and const T& both bind to the live object and not to a
          // copy.
          return std::invoke(function_, *object, std::forward<decltype(args)>(args)...);
        }
      });
    });
  }

 private:
  F function_;
  Defaults defaults_;
};

// ---- properties --------------------------------------------------------------------------

// The value type a setter takes: the member's type, or the callable's value parameter.
template <class S, class = void>
struct SetterValue;
// Here the setter is a data member pointer, so the assigned type is the type of the member itself.
template <class M, class C>
struct SetterValue<M C::*, std::enable_if_t<std::is_member_object_pointer_v<M C::*>>> {
  using type = M;
};
// A member function pointer also has the form M C::*. The condition on the specialisation above
// keeps it out of there, and it is handled here together with plain callables.
template <class S>
struct SetterValue<S, std::enable_if_t<!std::is_member_object_pointer_v<S>>> {
  using Params = typename Signature<S>::Params;
  // A member function SetName(std::string) has its value at index 0; a callable (Counter&,
  // std::string) has the object there and the value at index 1.
  static constexpr bool kMemberPointer = !std::is_void_v<typename Signature<S>::Class>;
  using type = std::tuple_element_t<kMemberPointer ? 0 : 1, Params>;
};

// Converts an assigned value and rewords a failure. A ConversionError would be reported with an
// argument number, which means nothing in an assignment, so a ScriptError names the property and
// its class. That needs property.owner, which Member sets.
template <class V>
typename ArgOf<V>::Stored FetchPropertyValue(lua_State* L, int index, const PropertyEntry& property) {
  try {
    return ArgOf<V>::Get(L, index);
  } catch (const ConversionError& error) {
    throw ScriptError("bad value for property '" + property.name + "' of " + property.owner->fullName + " (" + error.what() + ")");
  }
}

// Reads and writes one member of an object. Get and Set run inside Guarded, so an exception ends
// as a stored text and the result -1, and their caller has to raise it.
template <class T, class G, class S>
class InstanceProperty final : public PropertyEntry {
 public:
  InstanceProperty(G getter, S setter) : getter_(std::move(getter)), setter_(std::move(setter)) {
    // Stores the naming function and not its result, so no name is built at registration.
    valueType = &TypeName<std::invoke_result_t<G&, T&>>;
  }
  int Get(lua_State* L, void* object) noexcept override {
    return Guarded(L, [&] {
      T& self = *static_cast<T*>(object);
      // decltype(auto) keeps a reference getter from copying. PushResult is given the getter's
      // exact result type, because the expression `value` is an lvalue whether the getter returned
      // a reference or a temporary.
      decltype(auto) value = std::invoke(getter_, self);
      return PushResult<decltype(std::invoke(getter_, self))>(L, value);
    });
  }
  int Set(lua_State* L, void* object, int index) noexcept override {
    return Guarded(L, [&] {
      // A nullptr_t setter marks a read-only property. The choice is made at compile time, since
      // the other branch would not compile with such a setter.
      if constexpr (std::is_null_pointer_v<S>) {
        throw ScriptError("property '" + name + "' is read-only");
      } else {
        using V = typename SetterValue<S>::type;
        T& self = *static_cast<T*>(object);
        // The converted value stays in this local until the setter has run, because Pass works on
        // the stored object.
        auto value = FetchPropertyValue<V>(L, index, *this);
        if constexpr (std::is_member_object_pointer_v<S>) {
          // Invoking a data member pointer on an object yields the member as an lvalue, so it can
          // be assigned to.
          std::invoke(setter_, self) = ArgOf<V>::Pass(value);
        } else {
          std::invoke(setter_, self, ArgOf<V>::Pass(value));
        }
      }
      // An assignment gives Lua no results; zero still differs from the -1 of a failure.
      return 0;
    });
  }

 private:
  G getter_;
  S setter_;
};

// The counterpart without an object: the object pointer is ignored. Getter and setter may be a
// pointer to a variable or a callable.
template <class G, class S>
class StaticPropertyEntry final : public PropertyEntry {
  // An int* counts as a variable and is dereferenced; int (*)() is a pointer too, but is excluded
  // here and therefore called.
  template <class X>
  static constexpr bool kVariable = std::is_pointer_v<X> && !std::is_function_v<std::remove_pointer_t<X>>;

 public:
  StaticPropertyEntry(G getter, S setter) : getter_(std::move(getter)), setter_(std::move(setter)) {
    if constexpr (kVariable<G>)
      valueType = &TypeName<std::remove_pointer_t<G>>;
    else
      valueType = &TypeName<std::invoke_result_t<G&>>;
  }
  int Get(lua_State* L, void*) noexcept override {
    return Guarded(L, [&] {
      if constexpr (kVariable<G>) {
        // The variable is read at the time of the access, so Lua sees later changes made in C++.
        return PushResult<decltype(*getter_)>(L, *getter_);
      } else {
        decltype(auto) value = getter_();
        return PushResult<decltype(getter_())>(L, value);
      }
    });
  }
  int Set(lua_State* L, void*, int index) noexcept override {
    return Guarded(L, [&] {
      if constexpr (std::is_null_pointer_v<S>) {
        throw ScriptError("property '" + name + "' is read-only");
      } else if constexpr (kVariable<S>) {
        using V = std::remove_pointer_t<S>;
        auto value = FetchPropertyValue<V>(L, index, *this);
        *setter_ = ArgOf<V>::Pass(value);
      } else {
        using V = std::tuple_element_t<0, typename Signature<S>::Params>;
        // With no object in front, the value is parameter 0 of the callable.
        auto value = FetchPropertyValue<V>(L, index, *this);
        setter_(ArgOf<V>::Pass(value));
      }
      return 0;
    });
  }

 private:
  G getter_;
  S setter_;
};

// ---- Class<T> ----------------------------------------------------------------------------

template <class T>
class Class {
 public:
  // BeginClass supplies the ClassInfo that the chained calls fill. The type alone decides how
  // instances are held: weakly where kHeldWeakly<T> is true, otherwise shared. Describe comes last
  // because it writes into info_.
  Class(lua_State* L, const ClassName& name)
      : L_(L), info_(BeginClass(L, name, typeid(T), kHeldWeakly<T> ? Holding::Weak : Holding::Shared)) {
    Describe();
  }

  template <class B>
  Class& Base() {
    static_assert(std::is_base_of_v<B, T>, "Base<B>: B must be a base class of T");
    ClassInfo* base = info_.context->FindClass(typeid(B));
    if (base == nullptr || base->plain) throw std::logic_error("register the base class of " + info_.luaName + " before it");
    // The void pointer is first turned back into a T and then into a B. With multiple inheritance
    // the B part can lie at another address, and casting straight from void* would miss that
    // offset.
    SetClassBase(L_, info_, *base, [](void* object) -> void* { return static_cast<B*>(static_cast<T*>(object)); });
    return *this;
  }

  // New(args...) making a shared T; several calls make an overload set.
  template <class... A>
  Class& Constructor() {
    // Calls of this function add to one set named New: Constructor<>() takes no argument and
    // Constructor<int>() takes one. make_shared matches the shared holding of such objects.
    return Constructor([](A... args) { return std::make_shared<T>(std::forward<A>(args)...); });
  }
  // New(...) through a factory callable (its result is pushed as it is).
  template <class F>
  Class& Constructor(F factory) {
    // There is no self, so a static form serves. The Constructor kind keeps singleForm() false, so
    // Dispatch matches the types even if this is the sole form.
    AddForm<StaticForm>(Function("New", FunctionKind::Constructor), std::move(factory));
    return *this;
  }

  template <class... F>
  Class& Method(std::string_view name, F... forms) {
    // The fold below adds the forms from left to right, which is the order in which Dispatch tries
    // them.
    BoundFunction& function = Function(name, FunctionKind::Method);
    (AddMethodForm(function, std::move(forms)), ...);
    return *this;
  }

  template <class... F>
  Class& Static(std::string_view name, F... forms) {
    BoundFunction& function = Function(name, FunctionKind::Static);
    (AddForm<StaticForm>(function, std::move(forms)), ...);
    return *this;
  }

  template <class M>
  Class& Field(std::string_view name, M member) {
    static_assert(std::is_member_object_pointer_v<M>, "Field takes a data member pointer");
    // One member pointer serves as both getter and setter, since invoking it yields an lvalue.
    return Add(std::make_unique<InstanceProperty<T, M, M>>(member, member), name, true, false);
  }
  template <class G>
  Class& ReadOnly(std::string_view name, G getter) {
    // The nullptr setter backs up the writable flag: a Set that is reached anyway fails with the
    // read-only message.
    return Add(std::make_unique<InstanceProperty<T, G, std::nullptr_t>>(std::move(getter), nullptr), name, false, false);
  }
  template <class G, class S>
  Class& Property(std::string_view name, G getter, S setter) {
    return Add(std::make_unique<InstanceProperty<T, G, S>>(std::move(getter), std::move(setter)), name, true, false);
  }

  template <class V>
  Class& StaticField(std::string_view name, V* variable) {
    // Just the address is kept, so the variable has to outlive its use from Lua.
    return Add(std::make_unique<StaticPropertyEntry<V*, V*>>(variable, variable), name, true, true);
  }
  template <class G>
  Class& StaticReadOnly(std::string_view name, G getter) {
    return Add(std::make_unique<StaticPropertyEntry<G, std::nullptr_t>>(std::move(getter), nullptr), name, false, true);
  }
  template <class G, class S>
  Class& StaticProperty(std::string_view name, G getter, S setter) {
    return Add(std::make_unique<StaticPropertyEntry<G, S>>(std::move(getter), std::move(setter)), name, true, true);
  }
  template <class V>
  Class& Constant(std::string_view name, const V& value) {
    // AddStaticValue is given no value and works on what this push leaves on the stack, so nothing
    // may be pushed between the two. Lua gets the value as it is now, not a link to a variable.
    PushResult<const V&>(L_, value);
    AddStaticValue(L_, info_, std::string(name));
    info_.constants.emplace_back(name);
    return *this;
  }

  // A custom member (for example an event field); its name, writable and isStatic are set.
  Class& Member(std::unique_ptr<PropertyEntry> property) {
    // Set before the entry becomes reachable, because conversion errors name the owner.
    property->owner = &info_;
    // Ownership goes to the context here; the property list and the Lua side then work with the
    // entry by reference or raw pointer.
    PropertyEntry& owned = info_.context->Own(std::move(property));
    AddProperty(L_, info_, owned);
    info_.properties.push_back(&owned);
    return *this;
  }

  // The text form (__tostring) of live instances.
  Class& ToString(std::function<std::string(const T&)> text) {
    // ClassInfo is not tied to a C++ type, so the wrapper turns the void pointer back into a T
    // before it calls `text`.
    info_.text = [text = std::move(text)](void* object) { return text(*static_cast<const T*>(object)); };
    return *this;
  }

  // Components that Lua may add with SceneObject:AddComponent.
  Class& Addable() {
    static_assert(std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>, "Addable: a default-constructible component");
    // The object is made as a T and then converted, so the shared pointer still destroys it as a
    // T.
    info_.create = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
    return *this;
  }

  ClassInfo& info() const { return info_; }

 private:
  void Describe() {
    // For a type not held weakly, gone() has to be callable on a const object and return exactly
    // bool; otherwise the hook stays unset.
    if constexpr (kHeldWeakly<T> || requires(const T& object) {
                    { object.gone() } -> std::same_as<bool>;
                  }) {
      info_.gone = [](void* object) { return static_cast<T*>(object)->gone(); };
    }
    if constexpr (std::is_base_of_v<Component, T>) {
      // Yields null for a component of another class, so the hook tests and converts in one step.
      info_.fromComponent = [](Component* component) -> void* { return dynamic_cast<T*>(component); };
    }
    if constexpr (kHeldWeakly<T>) {
      // An object named Panel of class Test.View reads "Panel (Test.View)". A later ToString
      // replaces this text, since Describe has already run in the constructor.
      info_.text = [luaName = info_.luaName](void* object) { return static_cast<T*>(object)->name() + " (" + luaName + ")"; };
    }
    if constexpr (std::is_base_of_v<WaitObject, T>) info_.waitObject = &detail::WaitObjectOf<T>;
  }

  BoundFunction& Function(std::string_view name, FunctionKind kind) {
    // The kind is part of the key, so a method and a static function may share a name: "1:Add" and
    // "0:Add" are separate overload sets.
    std::string key = std::to_string(static_cast<int>(kind)) + ":" + std::string(name);
    if (auto at = functions_.find(key); at != functions_.end()) return *at->second;
    auto created = std::make_unique<BoundFunction>();
    created->context = info_.context;
    created->owner = &info_;
    created->name = std::string(name);
    created->fullName = info_.fullName + "." + std::string(name);
    created->kind = kind;
    // The context takes ownership before pointers to the set are handed out. The set has no forms
    // yet; the callers add them to this same object afterwards.
    BoundFunction& function = info_.context->Own(std::move(created));
    info_.functions.push_back(&function);
    if (kind == FunctionKind::Method) {
      AddMethod(L_, info_, function);
    } else {
      // Constructors take this branch as well, so New is registered in the same way as the static
      // functions of the class.
      AddStaticFunction(L_, info_, function);
    }
    functions_.emplace(std::move(key), &function);
    return function;
  }

  template <template <class, class> class FormType, class F>
  void AddForm(BoundFunction& function, F form) {
    auto [callable, defaults] = SplitDefaults(std::move(form));
    // One form with defaults changes the whole set: singleForm() turns false, and Dispatch then
    // accepts fewer arguments than maxArgs.
    if (std::tuple_size_v < decltype(defaults) >> 0) function.hasDefaults = true;
    function.forms.push_back(std::make_unique<FormType<decltype(callable), decltype(defaults)>>(std::move(callable), std::move(defaults)));
  }

  // Separate from AddForm because MethodForm also needs T, which does not fit the two template
  // parameters of FormType.
  template <class F>
  void AddMethodForm(BoundFunction& function, F form) {
    auto [callable, defaults] = SplitDefaults(std::move(form));
    if (std::tuple_size_v < decltype(defaults) >> 0) function.hasDefaults = true;
    function.forms.push_back(
        std::make_unique<MethodForm<T, decltype(callable), decltype(defaults)>>(std::move(callable), std::move(defaults)));
  }

  Class& Add(std::unique_ptr<PropertyEntry> property, std::string_view name, bool writable, bool isStatic) {
    // Filled in before Member, which registers the entry with the class.
    property->name = std::string(name);
    property->writable = writable;
    property->isStatic = isStatic;
    return Member(std::move(property));
  }

  lua_State* L_;
  ClassInfo& info_;
  std::unordered_map<std::string, BoundFunction*> functions_;
};

// ---- Enum<E> -----------------------------------------------------------------------------

template <class E>
class Enum {
  static_assert(std::is_enum_v<E>);
  using Underlying = std::underlying_type_t<E>;

 public:
  // Registers IntToEnum by hand, since the Function helper belongs to Class. The kind stays at its
  // default Static, and one form without defaults means that exactly one argument is accepted.
  Enum(lua_State* L, const ClassName& name) : L_(L), info_(BeginClass(L, name, typeid(E), Holding::EnumValue, true)) {
    auto function = std::make_unique<BoundFunction>();
    function->context = info_.context;
    function->owner = &info_;
    function->name = "IntToEnum";
    function->fullName = info_.fullName + ".IntToEnum";
    // The cast takes a number whether or not Value has given it a name.
    auto convert = [](Underlying number) { return static_cast<E>(number); };
    function->forms.push_back(std::make_unique<StaticForm<decltype(convert), std::tuple<>>>(convert, std::tuple<>{}));
    BoundFunction& owned = info_.context->Own(std::move(function));
    info_.functions.push_back(&owned);
    AddStaticFunction(L_, info_, owned);
  }

  Enum& Value(std::string_view name, E value) {
    auto number = static_cast<std::int64_t>(value);
    info_.enumNames.emplace(number, std::string(name));  // the first name of a number is its text
    // Aliases are kept here: after Value("Red", ...) and Value("Crimson", ...) for the same
    // number, both names are listed, while the text of that number stays Red.
    info_.enumValues.emplace_back(name, number);
    PushEnumValue(L_, info_, number);
    AddStaticValue(L_, info_, std::string(name));
    return *this;
  }

  // Names for the values 0, 1, 2, ... in order.
  Enum& Values(std::initializer_list<std::string_view> names) {
    Underlying number = 0;
    // Three names get 0, 1 and 2. This suits an enum that starts at zero and has no gaps; in
    // others the names would land on the wrong values.
    for (std::string_view name : names) Value(name, static_cast<E>(number++));
    return *this;
  }

  ClassInfo& info() const { return info_; }

 private:
  lua_State* L_;
  ClassInfo& info_;
};

}  // namespace tilehaven::lua
