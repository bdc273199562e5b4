// The containers of Lua values behind System.List, System.Array and System.Dictionary.
#include "lua_host/script_collections.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tilehaven::lua {

// Implements the containers of pinned Lua values. Positional list operations pass through Checked
// before they touch the vector, so a bad index throws and changes nothing. Searches in a list use
// SameValue, while the dictionary compares ScriptKey fields in Find, a linear scan over its
// entries.
bool SameValue(const LuaRef& a, const LuaRef& b) {
  // Two nils are equal and a nil never equals another value; this is settled without using a Lua
  // stack.
  if (a == nullptr || b == nullptr) return (a == nullptr) == (b == nullptr);
  lua_State* L = a.state();
  // Values of different states cannot be compared on one stack, and a reference without a state
  // matches nothing.
  if (L == nullptr || b.state() != L) return false;
  a.Push(L);
  b.Push(L);
  // The raw comparison runs no __eq metamethod. Both pushed values are popped again, so the stack
  // ends as it began.
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

// The caller passes the limit, while the message reports the real count. With 3 elements, Get(3)
// throws, but Insert passes 4 as the limit and so accepts 3, the end.
std::size_t ScriptList::Checked(int index, std::size_t size) const {
  if (index < 0 || static_cast<std::size_t>(index) >= size) {
    throw std::out_of_range("index " + std::to_string(index) + " is outside the " + std::to_string(values_.size()) +
                            " elements (indices start at 0)");
  }
  return static_cast<std::size_t>(index);
}

const LuaRef& ScriptList::Get(int index) const { return values_[Checked(index, values_.size())]; }

void ScriptList::Set(int index, LuaRef value) { values_[Checked(index, values_.size())] = std::move(value); }

void ScriptList::Insert(int index, LuaRef value) {
  std::size_t at = Checked(index, values_.size() + 1);  // at the end too
  values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
}

void ScriptList::RemoveAt(int index) { values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(Checked(index, values_.size()))); }

// Removes the first match only: taking 5 out of 5, 7, 5 leaves 7, 5.
bool ScriptList::Remove(const LuaRef& value) {
  int index = IndexOf(value);
  if (index < 0) return false;
  RemoveAt(index);
  return true;
}

int ScriptList::IndexOf(const LuaRef& value) const {
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (SameValue(values_[i], value)) return static_cast<int>(i);
  }
  return -1;
}

LuaValueList ScriptList::ToTable() const {
  LuaValueList list;
  // These are addresses of the elements, not copies, so the result must be used before the list
  // changes or goes away.
  for (const LuaRef& value : values_) list.values.push_back(&value);
  return list;
}

ScriptArray::ScriptArray(int length) {
  if (length < 0) throw std::out_of_range("an array's length is 0 or more, not " + std::to_string(length));
  values_.resize(static_cast<std::size_t>(length));
}

int ScriptDictionary::Find(const ScriptKey& key) const {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&key](const Entry& entry) { return entry.key == key; });
  return found != entries_.end() ? static_cast<int>(found - entries_.begin()) : -1;
}

void ScriptDictionary::Add(const ScriptKey& key, LuaRef value) {
  if (Find(key) >= 0) throw std::invalid_argument("An item with the same key has already been added");
  entries_.push_back({key, std::move(value)});
}

void ScriptDictionary::Set(const ScriptKey& key, LuaRef value) {
  if (int at = Find(key); at >= 0) {
    // Only the value is replaced, so the entry keeps its place in the order.
    entries_[static_cast<std::size_t>(at)].value = std::move(value);
    return;
  }
  entries_.push_back({key, std::move(value)});
}

const LuaRef& ScriptDictionary::Get(const ScriptKey& key) const {
  // A shared nil lets a miss return a reference too. A stored nil reads the same; ContainsKey
  // tells them apart.
  static const LuaRef kNone;
  int at = Find(key);
  return at >= 0 ? entries_[static_cast<std::size_t>(at)].value : kNone;
}

bool ScriptDictionary::Remove(const ScriptKey& key) {
  return std::erase_if(entries_, [&key](const Entry& entry) { return entry.key == key; }) > 0;
}

std::vector<const LuaRef*> ScriptDictionary::keys() const {
  std::vector<const LuaRef*> keys;
  for (const Entry& entry : entries_) keys.push_back(entry.key.value.get());
  return keys;
}

std::vector<const LuaRef*> ScriptDictionary::values() const {
  std::vector<const LuaRef*> values;
  for (const Entry& entry : entries_) values.push_back(&entry.value);
  return values;
}

}  // namespace tilehaven::lua
