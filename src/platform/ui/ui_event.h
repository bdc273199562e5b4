// UI events: ordered callback lists such as a button's click or a slider's value change.
//
// Two kinds of callback: calls bound in the template (persistent, made when the template is
// instantiated) and listeners added at run time. Invoke runs the bound calls first, then the
// listeners, each in the order they were added, over the lists as they were when it began, so a
// callback may add or remove callbacks while it runs (the change applies from the next Invoke).
// The lists are replaced on change, never changed in place, so an Invoke copies nothing. An exception
// escaping a callback ends the Invoke and reaches its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tilehaven {

template <class... Args>
class UiEvent {
 public:
  using Callback = std::function<void(Args...)>;
  using ListenerId = std::uint64_t;

  UiEvent() = default;
  UiEvent(const UiEvent& other) : persistent_(Copy(other.persistent_)), listeners_(Copy(other.listeners_)), nextId_(other.nextId_) {}
  UiEvent& operator=(const UiEvent& other) {
    if (this != &other) {
      Replace(persistent_, Copy(other.persistent_));
      Replace(listeners_, Copy(other.listeners_));
      nextId_ = other.nextId_;
    }
    return *this;
  }

  ListenerId AddListener(Callback callback) {
    auto changed = Copy(listeners_);
    changed->push_back({nextId_, std::move(callback)});
    Replace(listeners_, std::move(changed));
    return nextId_++;
  }
  // False when no listener has this id.
  bool RemoveListener(ListenerId id) {
    return RemoveEntries([id](const Entry& entry) { return entry.id == id; }) > 0;
  }
  // Removes the run-time listeners whose callback `matches`; returns how many went.
  template <class Predicate>
  std::size_t RemoveListenersIf(Predicate matches) {
    return RemoveEntries([&matches](const Entry& entry) { return matches(entry.callback); });
  }
  // Removes the run-time listeners; calls bound in the template stay, as engines do.
  void RemoveAllListeners() { Replace(listeners_, nullptr); }
  std::size_t listenerCount() const { return listeners_ != nullptr ? listeners_->size() : 0; }

  void AddPersistentCall(Callback callback) {
    auto changed = Copy(persistent_);
    changed->push_back({0, std::move(callback)});
    Replace(persistent_, std::move(changed));
  }
  void ClearPersistentCalls() { Replace(persistent_, nullptr); }
  std::size_t persistentCallCount() const { return persistent_ != nullptr ? persistent_->size() : 0; }

  void Invoke(Args... args) const {
    ++invoking_;
    struct Done {
      const UiEvent& event;
      ~Done() {
        if (--event.invoking_ == 0) event.retired_.clear();
      }
    } done{*this};
    const List* persistent = persistent_.get();
    const List* listeners = listeners_.get();
    if (persistent != nullptr) {
      for (const Entry& entry : *persistent) entry.callback(args...);
    }
    if (listeners != nullptr) {
      for (const Entry& entry : *listeners) entry.callback(args...);
    }
  }

 private:
  struct Entry {
    ListenerId id;
    Callback callback;
  };
  using List = std::vector<Entry>;

  static std::unique_ptr<List> Copy(const std::unique_ptr<List>& list) {
    return list != nullptr ? std::make_unique<List>(*list) : std::make_unique<List>();
  }
  // Lists are never changed in place but replaced; a list replaced while an Invoke runs over it
  // is kept until the outermost Invoke ends.
  void Replace(std::unique_ptr<List>& list, std::unique_ptr<List> next) {
    if (invoking_ > 0 && list != nullptr) retired_.push_back(std::move(list));
    list = std::move(next);
  }
  template <class Drop>
  std::size_t RemoveEntries(Drop drop) {
    if (listeners_ == nullptr) return 0;
    auto kept = std::make_unique<List>();
    for (const Entry& entry : *listeners_) {
      if (!drop(entry)) kept->push_back(entry);
    }
    std::size_t removed = listeners_->size() - kept->size();
    if (removed > 0) Replace(listeners_, std::move(kept));
    return removed;
  }

  std::unique_ptr<List> persistent_;
  std::unique_ptr<List> listeners_;
  ListenerId nextId_ = 1;
  mutable int invoking_ = 0;
  mutable std::vector<std::unique_ptr<List>> retired_;
};

}  // namespace tilehaven
