// A completion-style event: handlers called in subscription order with one argument.
//
// Subscribing and unsubscribing replace the handler list as a whole and an invocation calls the
// list it found when it began, so a handler added while the handlers run is not called in that run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace OrvoABManager {

template <class Arg>
class Event {
 public:
  using Handler = std::function<void(Arg)>;
  using Id = std::uint64_t;

  Id Add(Handler handler) {
    auto next = std::make_shared<List>(*handlers_);
    next->push_back({nextId_, std::move(handler)});
    handlers_ = std::move(next);
    return nextId_++;
  }

  void Remove(Id id) {
    auto next = std::make_shared<List>(*handlers_);
    std::erase_if(*next, [id](const Entry& entry) { return entry.id == id; });
    handlers_ = std::move(next);
  }

  void Invoke(const Arg& arg) const {
    std::shared_ptr<const List> snapshot = handlers_;
    for (const Entry& entry : *snapshot) entry.handler(arg);
  }

  std::size_t size() const { return handlers_->size(); }

 private:
  struct Entry {
    Id id;
    Handler handler;
  };
  using List = std::vector<Entry>;
  std::shared_ptr<const List> handlers_ = std::make_shared<List>();
  Id nextId_ = 1;
};

}  // namespace OrvoABManager
