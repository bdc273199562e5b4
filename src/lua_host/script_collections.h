// System.List, System.Array and System.Dictionary: thin containers of Lua values, for scripts
// written against the language library's collections.
//
// They hold any Lua values, pinned (nil included, as a hole). Indices are 0-based, as the
// language library counts; an index outside the elements throws std::out_of_range. Values are
// found by raw equality (the same number, string or object). Dictionary keys are numbers,
// strings, booleans or objects (by identity); entries keep the order they were added in.
#pragma once

#include <lua.hpp>

#include <compare>
#include <memory>
#include <string>
#include <vector>

#include "lua_host/binding/lua_ref.h"

namespace tilehaven::lua {

// A Lua value as a key: what it is and its value, with the value pinned to push it back.
struct ScriptKey {
  int type = LUA_TNIL;
  double number = 0;
  std::string text;
  const void* identity = nullptr;
  std::shared_ptr<LuaRef> value;

  bool operator==(const ScriptKey& other) const {
    return type == other.type && number == other.number && text == other.text && identity == other.identity;
  }
};

// Pinned values handed to Lua as one sequence table (nil values leave holes).
struct LuaValueList {
  std::vector<const LuaRef*> values;
};

class ScriptList {
 public:
  ScriptList() = default;
  explicit ScriptList(std::vector<LuaRef> values) : values_(std::move(values)) {}

  int count() const { return static_cast<int>(values_.size()); }
  const LuaRef& Get(int index) const;
  void Set(int index, LuaRef value);
  void Add(LuaRef value) { values_.push_back(std::move(value)); }
  void Insert(int index, LuaRef value);
  void RemoveAt(int index);
  bool Remove(const LuaRef& value);
  void Clear() { values_.clear(); }
  int IndexOf(const LuaRef& value) const;
  bool Contains(const LuaRef& value) const { return IndexOf(value) >= 0; }
  LuaValueList ToTable() const;

 protected:
  std::size_t Checked(int index, std::size_t size) const;
  std::vector<LuaRef> values_;
};

// A list of fixed length, made of nils or of a table's elements.
class ScriptArray : private ScriptList {
 public:
  explicit ScriptArray(int length);
  explicit ScriptArray(std::vector<LuaRef> values) : ScriptList(std::move(values)) {}
  int length() const { return count(); }
  using ScriptList::Get;
  using ScriptList::IndexOf;
  using ScriptList::Set;
  using ScriptList::ToTable;
};

class ScriptDictionary {
 public:
  int count() const { return static_cast<int>(entries_.size()); }
  // Throws std::invalid_argument when the key is there already.
  void Add(const ScriptKey& key, LuaRef value);
  void Set(const ScriptKey& key, LuaRef value);
  // The value, or nil when the key is not there.
  const LuaRef& Get(const ScriptKey& key) const;
  bool ContainsKey(const ScriptKey& key) const { return Find(key) >= 0; }
  bool Remove(const ScriptKey& key);
  void Clear() { entries_.clear(); }
  std::vector<const LuaRef*> keys() const;
  std::vector<const LuaRef*> values() const;

 private:
  struct Entry {
    ScriptKey key;
    LuaRef value;
  };

  // The index of the key's entry, or -1.
  int Find(const ScriptKey& key) const;
  std::vector<Entry> entries_;
};

// Raw equality of two pinned values (nil equals nil).
bool SameValue(const LuaRef& a, const LuaRef& b);

}  // namespace tilehaven::lua
