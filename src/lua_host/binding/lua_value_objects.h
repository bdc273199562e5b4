// Objects and records in Lua: the primary LuaValue template, pointers, shared pointers, handles.
//
// Part of lua_value.h (include that): engine objects keep their identity and are held weakly,
// other objects are held by shared ownership, records travel as tables of named fields.
#pragma once

namespace tilehaven::lua {

namespace detail {

// The wait object behind an object of class T (for the Yield frame-wait function).
template <class T>
std::shared_ptr<const WaitObject> WaitObjectOf(void* pointer, const LuaObject& object) {
  // A weakly held object is locked, which yields null once its last owner has let go, so the
  // function then returns null instead of a pointer into freed memory.
  std::shared_ptr<void> owner = object.holding == Holding::Weak ? object.weak.lock() : object.strong;
  if (owner == nullptr) return nullptr;
  // The aliasing constructor shares the owner's count but points at the WaitObject part. The cast
  // goes through T first because a base can sit at an offset inside T that a direct cast from
  // void* would miss.
  return std::shared_ptr<const WaitObject>(owner, static_cast<const WaitObject*>(static_cast<T*>(pointer)));
}

// The object behind a pointer, as a push needs it.
template <class T>
ObjectRef MakeObjectRef(T* object) {
  using U = std::remove_cv_t<T>;
  // The object must not be null: typeid of a dereferenced null polymorphic pointer throws. The
  // Push functions test for null before they come here.
  ObjectRef ref;
  ref.staticType = &typeid(U);
  ref.staticPointer = const_cast<U*>(object);
  if constexpr (std::is_polymorphic_v<U>) {
    ref.dynamicType = &typeid(*object);
    // dynamic_cast to void yields the address of the most derived object, so pushes through
    // different bases of one object agree on completePointer while staticPointer may differ.
    ref.completePointer = const_cast<void*>(dynamic_cast<const void*>(object));
  } else {
    ref.completePointer = ref.staticPointer;
  }
  if constexpr (kHeldWeakly<U>) {
    ref.holding = Holding::Weak;
    // The reference does not extend the object's life.
    ref.weak = const_cast<U*>(object)->weak_from_this();
    // The lambda carries U in its type only, so the pointer it receives must be the address of the
    // U part, as kept in staticPointer.
    ref.gone = [](void* pointer) { return static_cast<U*>(pointer)->gone(); };
    // The Component address is computed here, where U is still known at compile time. Component
    // itself needs no fallback, since its static type already says it.
    if constexpr (std::is_base_of_v<Component, U> && !std::is_same_v<Component, U>) {
      ref.fallbackType = &typeid(Component);
      ref.fallbackPointer = static_cast<Component*>(const_cast<U*>(object));
    }
  } else {
    static_assert(
        requires { object->shared_from_this(); },
        "a raw pointer can only be pushed for engine objects or for types derived from enable_shared_from_this; push a shared_ptr");
    ref.holding = Holding::Shared;
    // shared_from_this may return a pointer to the base that declares it, or to const, hence the
    // cast built from its element type. It throws std::bad_weak_ptr when no shared_ptr owns the
    // object yet.
    ref.strong =
        std::const_pointer_cast<std::remove_cv_t<typename decltype(object->shared_from_this())::element_type>>(object->shared_from_this());
  }
  if constexpr (std::is_base_of_v<WaitObject, U>) ref.waitObject = &WaitObjectOf<U>;
  return ref;
}

// Here the caller already brings an owner, so T need not derive from enable_shared_from_this. The
// pointer must not be null, as in the raw pointer overload.
template <class T>
ObjectRef MakeObjectRef(const std::shared_ptr<T>& object) {
  using U = std::remove_cv_t<T>;
  ObjectRef ref;
  ref.staticType = &typeid(U);
  ref.staticPointer = const_cast<U*>(object.get());
  if constexpr (std::is_polymorphic_v<U>) {
    ref.dynamicType = &typeid(*object);
    ref.completePointer = const_cast<void*>(dynamic_cast<const void*>(object.get()));
  } else {
    ref.completePointer = ref.staticPointer;
  }
  if constexpr (kHeldWeakly<U>) {
    ref.holding = Holding::Weak;
    // Even though a shared_ptr is passed in, only a weak reference is kept, so a Lua value does
    // not keep an engine object alive.
    ref.weak = std::const_pointer_cast<U>(object);
    ref.gone = [](void* pointer) { return static_cast<U*>(pointer)->gone(); };
  } else {
    ref.holding = Holding::Shared;
    ref.strong = std::const_pointer_cast<U>(object);
  }
  if constexpr (std::is_base_of_v<WaitObject, U>) ref.waitObject = &WaitObjectOf<U>;
  return ref;
}

// Dereferences weakly held objects, so callers check for null first. Types held by shared
// ownership are never gone.
template <class T>
bool IsGone(const T* object) {
  if constexpr (kHeldWeakly<T>) return object->gone();
  return false;
}

// `index` holds a table: stack unchanged after the call.
template <class T>
T GetElement(lua_State* L, int table, int position, int argumentIndex) {
  // Pops the element after the result has been built, and also when the conversion throws.
  StackRestore restore(L);
  lua_rawgeti(L, table, position);
  try {
    return LuaValue<T>::Get(L, lua_gettop(L));
  } catch (const ConversionError& error) {
    // The inner error refers to the temporary stack slot. It is replaced by the caller's argument
    // index, and the position goes in front of the text, as in "element 3: ...".
    throw ConversionError(argumentIndex, "element " + std::to_string(position) + ": " + error.what());
  }
}

template <class T>
void PushRecord(lua_State* L, const T& value) {
  // The hash part is sized for the field count, 3 for a Vector3, so filling the table does not
  // rehash it.
  lua_createtable(L, 0, static_cast<int>(std::tuple_size_v<decltype(LuaRecord<T>::fields)>));
  // For each field the key and the value are pushed, then rawset pops both and leaves the table on
  // top. Index -3 is right only if each Push adds exactly one value.
  std::apply(
      [&](const auto&... member) {
        ((lua_pushstring(L, member.name), LuaValue<std::remove_cvref_t<decltype(value.*(member.member))>>::Push(L, value.*(member.member)),
          lua_rawset(L, -3)),
         ...);
      },
      LuaRecord<T>::fields);
}

template <class T>
T GetRecord(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) ThrowExpected(L, index, "table (a record)");
  // The pushes below would shift a relative index: with five values on the stack, -1 becomes 5 and
  // keeps naming the table.
  int table = AbsoluteIndex(L, index);
  // Value-initialised, because fields absent from the table are left as they are here. Extra keys
  // in the table are ignored.
  T value{};
  std::apply(
      [&](const auto&... member) {
        (
            [&] {
              using M = std::remove_cvref_t<decltype(value.*(member.member))>;
              // One restore per field, so the early return for nil and a thrown error both leave
              // the stack level.
              StackRestore restore(L);
              lua_pushstring(L, member.name);
              lua_rawget(L, table);
              // Leaves only this field's lambda, and the fold goes on with the next field. A table
              // {x = 1} read as a Vector3 sets x and keeps the initial y and z.
              if (lua_isnil(L, -1)) return;
              try {
                value.*(member.member) = LuaValue<M>::Get(L, lua_gettop(L));
              } catch (const ConversionError& error) {
                // Nested records add their prefix at each level, so the text reads from the outer
                // field to the inner one, and the index ends up as that of the outermost table.
                throw ConversionError(table, std::string("field '") + member.name + "': " + error.what());
              }
            }(),
            ...);
      },
      LuaRecord<T>::fields);
  return value;
}

}  // namespace detail

// ---- objects and records (the primary template) ------------------------------------------

template <class T, class Enable>
struct LuaValue {
  static constexpr bool kObject = true;
  // For a record only the table type is checked; a field of the wrong type shows up as an error in
  // Get. For objects nil is ruled out here, because the pointer version accepts it.
  static bool Is(lua_State* L, int index) {
    if constexpr (HasRecord<T>)
      return lua_type(L, index) == LUA_TTABLE;
    else
      return !lua_isnil(L, index) && LuaValue<T*>::Is(L, index);
  }
  static T Get(lua_State* L, int index) {
    if constexpr (HasRecord<T>) {
      return detail::GetRecord<T>(L, index);
    } else {
      static_assert(std::is_copy_constructible_v<T>, "objects are passed by reference or pointer unless they can be copied");
      // GetNonNull throws for nil, so the dereference has an object, and the caller receives a
      // copy of it.
      return *LuaValue<T*>::GetNonNull(L, index);
    }
  }
  // Engine objects and shared-owned objects keep their identity; other values are copied into
  // a new shared object.
  static void Push(lua_State* L, const T& value) {
    if constexpr (HasRecord<T>) {
      detail::PushRecord(L, value);
    } else if constexpr (kHeldWeakly<T>) {
      LuaValue<T*>::Push(L, const_cast<T*>(&value));
    } else if constexpr (requires { value.weak_from_this(); }) {
      // An expired weak pointer means that no shared_ptr owns the value, for example a local
      // variable. Its address must not be kept, so a shared copy is pushed; an owned object is
      // pushed as itself.
      if (!value.weak_from_this().expired()) return LuaValue<T*>::Push(L, const_cast<T*>(&value));
      PushObject(L, detail::MakeObjectRef(std::make_shared<T>(value)));
    } else {
      PushObject(L, detail::MakeObjectRef(std::make_shared<T>(value)));
    }
  }
};

template <class T>
struct LuaValue<T*> {
  static_assert(std::is_class_v<T>, "only pointers to classes are bindable");
  using U = std::remove_cv_t<T>;
  // Nil matches, since it stands for a null pointer.
  static bool Is(lua_State* L, int index) {
    if (lua_isnil(L, index)) return true;
    LuaObject* object = ToLuaObject(L, index);
    return object != nullptr && CastToType(*object, typeid(U)) != nullptr;
  }
  static T* Get(lua_State* L, int index) { return lua_isnil(L, index) ? nullptr : GetNonNull(L, index); }
  static T* GetNonNull(lua_State* L, int index) {
    LuaObject* object = ToLuaObject(L, index);
    // Liveness is tested before the cast, so a destroyed object raises the same expected-class
    // error as a value of another type.
    if (object == nullptr || !object->alive()) detail::ThrowExpectedClass(L, index, typeid(U));
    void* pointer = CastToType(*object, typeid(U));
    if (pointer == nullptr) detail::ThrowExpectedClass(L, index, typeid(U));
    // The result carries no ownership. Code that must keep the object alive takes a shared_ptr
    // instead.
    return static_cast<T*>(pointer);
  }
  // A destroyed engine object pushes nil, as the engine's own lookups answer.
  static void Push(lua_State* L, T* object) {
    // The null test comes first because IsGone may dereference the pointer.
    if (object == nullptr || detail::IsGone(object)) return lua_pushnil(L);
    PushObject(L, detail::MakeObjectRef(object));
  }
};

template <class T>
struct LuaValue<std::shared_ptr<T>> {
  using U = std::remove_cv_t<T>;
  static bool Is(lua_State* L, int index) { return LuaValue<T*>::Is(L, index); }
  static std::shared_ptr<T> Get(lua_State* L, int index) {
    T* pointer = LuaValue<T*>::Get(L, index);
    if (pointer == nullptr) return nullptr;
    // Not null here: the pointer conversion above has already accepted this index as an object,
    // and nil has returned.
    LuaObject* object = ToLuaObject(L, index);
    std::shared_ptr<void> owner = object->holding == Holding::Weak ? object->weak.lock() : object->strong;
    // Points at the T part while sharing ownership of the whole object, so bases at an offset work
    // too.
    return std::shared_ptr<T>(owner, pointer);
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& object) {
    if (object == nullptr || detail::IsGone(object.get())) return lua_pushnil(L);
    PushObject(L, detail::MakeObjectRef(object));
  }
};

template <class T>
struct LuaValue<Handle<T>> {
  static bool Is(lua_State* L, int index) { return LuaValue<T*>::Is(L, index); }
  static Handle<T> Get(lua_State* L, int index) {
    T* object = LuaValue<T*>::Get(L, index);
    if (object == nullptr) return Handle<T>();
    // SceneObject offers a plain handle(), while other types name the wanted type as a template
    // argument.
    if constexpr (std::is_same_v<std::remove_cv_t<T>, SceneObject>)
      return object->handle();
    else
      return object->template handle<T>();
  }
  // A handle whose get() returns null is pushed as nil by the pointer version.
  static void Push(lua_State* L, const Handle<T>& handle) { LuaValue<T*>::Push(L, handle.get()); }
};

}  // namespace tilehaven::lua
