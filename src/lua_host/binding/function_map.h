// An ordered set of Lua functions, each with the table it is called with: per-frame callbacks.
//
// Keyed by the function (the same function is in the map at most once, with the table of its
// first registration) and run in registration order. Registering or removing while a run is
// in progress is safe: a removed entry is only marked and skipped (it does not run again, even
// later in the same run), and a new entry is appended behind the run's end, so it first runs in
// the next run. Entries of a closed Lua state are dropped as they are met.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include "lua_host/binding/lua_error.h"
#include "lua_host/binding/lua_ref.h"

namespace tilehaven::lua {

class LuaFunctionMap {
 public:
  // How a run treats a Lua error: stop the run (rethrow), or report it and go on.
  enum class OnError { Stop, ReportAndContinue };

  // Adds `function` with `table` (may be none); false (and no change) when it is there already.
  bool Add(LuaFunctionRef function, LuaTableRef table);
  // Removes `function`; false when it was not there.
  bool Remove(const LuaFunctionRef& function);
  bool Contains(const LuaFunctionRef& function) const;
  std::size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  void Clear();

  // Calls every function with its table, as a protected call each.
  void Run(OnError onError);

 private:
  struct Entry {
    LuaFunctionRef function;
    LuaTableRef table;
    bool removed = false;
  };
  struct Key {
    const void* context;
    const void* function;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<const void*>()(key.function) ^ (std::hash<const void*>()(key.context) << 1);
    }
  };
  static Key KeyOf(const LuaFunctionRef& function) { return {function.context(), function.identity()}; }
  void Forget(std::size_t position);
  void Compact();

  std::vector<Entry> entries_;
  std::unordered_map<Key, std::size_t, KeyHash> index_;
  int running_ = 0;
  bool holes_ = false;
};

}  // namespace tilehaven::lua
