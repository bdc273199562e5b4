// Weak handles to engine objects: they report "gone" once the object is destroyed.
//
// The scene graph owns objects and components through shared pointers that nobody else keeps;
// everyone else holds a Handle, so a destroyed object can never be used by accident.
#pragma once

#include <memory>

namespace tilehaven {

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  explicit Handle(std::weak_ptr<T> target) : target_(std::move(target)) {}
  template <class U>
  Handle(const Handle<U>& other) : target_(other.weak()) {}

  // The object, or nullptr once it is gone (destroyed, even if its memory is not freed yet).
  T* get() const {
    T* object = target_.lock().get();
    if constexpr (requires { object->gone(); }) {
      if (object != nullptr && object->gone()) return nullptr;
    }
    return object;
  }
  bool alive() const { return get() != nullptr; }
  explicit operator bool() const { return alive(); }
  T* operator->() const { return get(); }

  const std::weak_ptr<T>& weak() const { return target_; }
  bool operator==(const Handle& other) const { return !target_.owner_before(other.target_) && !other.target_.owner_before(target_); }

 private:
  std::weak_ptr<T> target_;
};

}  // namespace tilehaven
