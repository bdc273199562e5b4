// CallbackList: copy-on-write changes and invocation of a snapshot.
#include "lua_host/callback_list.h"

#include <utility>

namespace tilehaven {

// The shared vector is copied, extended and swapped in, never changed in place, so a snapshot held
// by a running Invoke stays as it was.
void CallbackList::Add(Callback callback, const void* target, int operation) {
  auto next = std::make_shared<std::vector<Entry>>(*entries_);
  next->push_back({std::move(callback), target, operation});
  entries_ = std::move(next);
}

bool CallbackList::Remove(const void* target, int operation) {
  // Counts down from the end to find the latest match; testing i before decrementing lets the
  // unsigned index stop at 0 without wrapping.
  for (std::size_t i = entries_->size(); i-- > 0;) {
    const Entry& entry = (*entries_)[i];
    if (entry.target != target || entry.operation != operation) continue;
    auto next = std::make_shared<std::vector<Entry>>(*entries_);
    next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
    entries_ = std::move(next);
    return true;
  }
  return false;
}

void CallbackList::Clear() { entries_ = std::make_shared<const std::vector<Entry>>(); }

void CallbackList::Invoke() const {
  // This owning copy keeps the entries alive even if a callback calls Clear.
  std::shared_ptr<const std::vector<Entry>> snapshot = entries_;
  for (const Entry& entry : *snapshot) entry.callback();
}

}  // namespace tilehaven
