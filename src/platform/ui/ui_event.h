// UI events: ordered callback lists such as a button's click or a slider's value change.
//
// Two kinds of callback: calls bound in the template (persistent, made when the template is
// instantiated) and listeners added at run time. Invoke runs the bound calls first, then the
// listeners, each in the order they were added, over a copy of the lists, so a callback may add
// or remove callbacks while it runs (the change applies from the next Invoke). An exception
// escaping a callback ends the Invoke and reaches its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tilehaven {

template <class... Args>
class UiEvent {
 public:
  using Callback = std::function<void(Args...)>;
  using ListenerId = std::uint64_t;

  ListenerId AddListener(Callback callback) {
    listeners_.push_back({nextId_, std::move(callback)});
    return nextId_++;
  }
  // False when no listener has this id.
  bool RemoveListener(ListenerId id) {
    return std::erase_if(listeners_, [id](const Entry& entry) { return entry.id == id; }) > 0;
  }
  // Removes the run-time listeners whose callback `matches`; returns how many went.
  template <class Predicate>
  std::size_t RemoveListenersIf(Predicate matches) {
    return std::erase_if(listeners_, [&matches](const Entry& entry) { return matches(entry.callback); });
  }
  // Removes the run-time listeners; calls bound in the template stay, as engines do.
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t listenerCount() const { return listeners_.size(); }

  void AddPersistentCall(Callback callback) { persistent_.push_back(std::move(callback)); }
  void ClearPersistentCalls() { persistent_.clear(); }
  std::size_t persistentCallCount() const { return persistent_.size(); }

  void Invoke(Args... args) const {
    std::vector<Callback> calls = persistent_;
    for (const Entry& entry : listeners_) calls.push_back(entry.callback);
    for (const Callback& call : calls) call(args...);
  }

 private:
  struct Entry {
    ListenerId id;
    Callback callback;
  };
  std::vector<Callback> persistent_;
  std::vector<Entry> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace tilehaven
