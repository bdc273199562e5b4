// UI events for Lua: `button.onClick:AddListener(f)` and the other typed events of the widgets.
//
// Reading an event member gives a view of that event of that component, made on each read (so
// two reads are two views of the same event). The view reads as gone once its component is, and
// indexing it then raises the nil-index error. Lua listeners are run-time listeners of the event:
// they run after the calls the template bound, in the order they were added; RemoveListener(f)
// removes every listener added with that very function. A Lua error in a listener reaches
// whoever invoked the event: a script calling Invoke gets it as a Lua error, a press through the
// event system has it reported on the console log. Listeners of a closed Lua state do nothing.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "lua_host/binding/class_builder.h"
#include "lua_host/ui_event_records.h"
#include "platform/component.h"
#include "platform/ui/ui_event.h"

namespace tilehaven::lua {

template <class... Args>
class UiEventView {
 public:
  UiEventView(const Component& owner, UiEvent<Args...>& event) : owner_(owner.weak_from_this()), event_(&event) {}

  bool gone() const {
    std::shared_ptr<const Component> owner = owner_.lock();
    return owner == nullptr || owner->gone();
  }
  UiEvent<Args...>& event() const { return *event_; }

 private:
  std::weak_ptr<const Component> owner_;
  UiEvent<Args...>* event_;
};

namespace detail {

// Event records live in the event system only while they are delivered: Lua gets a copy.
template <class A>
decltype(auto) ForLua(A&& argument) {
  if constexpr (std::is_base_of_v<BaseEventData, std::remove_cvref_t<A>>) {
    return CopyForLua(argument);
  } else {
    return std::forward<A>(argument);
  }
}

// A Lua function as a run-time listener; RemoveListener finds it by the function's identity.
template <class... Args>
struct LuaListener {
  std::shared_ptr<const LuaFunctionRef> function;
  // Does nothing once the Lua state is gone.
  void operator()(Args... arguments) const { function->TryCall(ForLua(std::forward<Args>(arguments))...); }
};

}  // namespace detail

// Registers the view class of UiEvent<Args...> under `name`.
template <class... Args>
void RegisterUiEvent(lua_State* L, const ClassName& name) {
  using View = UiEventView<Args...>;
  using Listener = detail::LuaListener<Args...>;
  Class<View>(L, name)
      .Method("AddListener",
              [](View& view, LuaFunctionRef function) {
                if (function == nullptr) throw ScriptError("AddListener: the listener is nil");
                view.event().AddListener(Listener{std::make_shared<const LuaFunctionRef>(std::move(function))});
              })
      .Method("RemoveListener",
              [](View& view, const LuaFunctionRef& function) {
                const void* identity = function.identity();
                view.event().RemoveListenersIf([identity](const auto& callback) {
                  const auto* listener = callback.template target<Listener>();
                  return listener != nullptr && identity != nullptr && listener->function->identity() == identity;
                });
              })
      .Method("RemoveAllListeners", [](View& view) { view.event().RemoveAllListeners(); })
      .Method("Invoke", [](View& view, Args... arguments) { view.event().Invoke(std::forward<Args>(arguments)...); })
      .ReadOnly("listenerCount", [](const View& view) { return view.event().listenerCount(); });
}

// The read-only member `name` of component class T giving a view of its event `member`.
template <class T, class... Args>
void AddUiEvent(Class<T>& cls, std::string_view name, UiEvent<Args...> T::*member) {
  cls.ReadOnly(name, [member](T& self) { return std::make_shared<UiEventView<Args...>>(self, self.*member); });
}

}  // namespace tilehaven::lua
