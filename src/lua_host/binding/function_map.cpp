// The ordered function map: keyed registration, removal marks and runs that tolerate changes.
#include "lua_host/binding/function_map.h"

#include <stdexcept>
#include <utility>

#include "lua_host/binding/protected_call.h"
#include "platform/services/console_log.h"

namespace tilehaven::lua {

bool LuaFunctionMap::Add(LuaFunctionRef function, LuaTableRef table) {
  if (function == nullptr) return false;
  Key key = KeyOf(function);
  if (auto at = index_.find(key); at != index_.end()) {
    if (entries_[at->second].function.valid()) return false;
    Forget(at->second);  // a dead entry of a closed state that reused the address
  }
  index_.emplace(key, entries_.size());
  entries_.push_back(Entry{std::move(function), std::move(table)});
  return true;
}

bool LuaFunctionMap::Remove(const LuaFunctionRef& function) {
  auto at = index_.find(KeyOf(function));
  if (at == index_.end()) return false;
  Forget(at->second);
  return true;
}

bool LuaFunctionMap::Contains(const LuaFunctionRef& function) const { return index_.count(KeyOf(function)) != 0; }

void LuaFunctionMap::Clear() {
  if (running_ > 0) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].removed) Forget(i);
    }
    return;
  }
  index_.clear();
  entries_.clear();
}

void LuaFunctionMap::Forget(std::size_t position) {
  Entry& entry = entries_[position];
  index_.erase(KeyOf(entry.function));
  entry.removed = true;
  holes_ = true;
  if (running_ == 0) Compact();
}

void LuaFunctionMap::Compact() {
  std::erase_if(entries_, [](const Entry& entry) { return entry.removed; });
  for (std::size_t i = 0; i < entries_.size(); ++i) index_[KeyOf(entries_[i].function)] = i;
  holes_ = false;
}

void LuaFunctionMap::Run(OnError onError) {
  struct RunScope {
    LuaFunctionMap& map;
    explicit RunScope(LuaFunctionMap& m) : map(m) { ++map.running_; }
    ~RunScope() {
      if (--map.running_ == 0 && map.holes_) map.Compact();
    }
  } scope(*this);
  const std::size_t end = entries_.size();  // entries added by the run wait for the next one
  for (std::size_t i = 0; i < end; ++i) {
    if (entries_[i].removed) continue;
    lua_State* L = entries_[i].function.state();
    if (L == nullptr) {
      Forget(i);
      continue;
    }
    if (!lua_checkstack(L, 3)) throw std::runtime_error("Lua stack overflow while running per-frame functions");
    // The entry may move (the vector grows) or be removed while its function runs: take what
    // the call needs now.
    entries_[i].function.Push(L);
    entries_[i].table.Push(L);
    if (onError == OnError::Stop) {
      ProtectedCall(L, 1, 0);
      continue;
    }
    try {
      ProtectedCall(L, 1, 0);
    } catch (const LuaError& error) {
      ConsoleLog::Exception(error.message(), error.traceback());
    }
  }
}

}  // namespace tilehaven::lua
