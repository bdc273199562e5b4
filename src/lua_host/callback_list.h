// A list of host callbacks without arguments, run in the order they were added.
//
// Entries carry a key (a target and an operation) so that the one added for a given component
// and operation can be removed again; adding the same key twice runs it twice, and removing
// takes out the most recently added entry with that key. The list is replaced as a whole on
// every change and Invoke runs the list it found when it began, so callbacks may change the list
// while it runs.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tilehaven {

class CallbackList {
 public:
  using Callback = std::function<void()>;

  void Add(Callback callback, const void* target = nullptr, int operation = 0);
  // Removes the most recently added entry with this key; false when there is none.
  bool Remove(const void* target, int operation = 0);
  void Clear();
  bool empty() const { return entries_->empty(); }
  std::size_t size() const { return entries_->size(); }

  // Runs every callback; an exception ends the run (the rest is skipped) and propagates.
  void Invoke() const;

 private:
  struct Entry {
    Callback callback;
    const void* target;
    int operation;
  };
  std::shared_ptr<const std::vector<Entry>> entries_ = std::make_shared<const std::vector<Entry>>();
};

}  // namespace tilehaven
