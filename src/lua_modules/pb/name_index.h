// A small open-addressing hash index from names to positions in a caller-owned array.
//
// The index stores only positions and hashes; the names stay in the array, so copying the array
// and rebuilding the index never leaves the index pointing at another copy's strings.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tilehaven::pb {

class NameIndex {
 public:
  static uint32_t Hash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
  }

  void Clear() {
    slots_.clear();
    count_ = 0;
  }

  // Adds a position under name; a name already present is shadowed by the earlier entry.
  void Insert(std::string_view name, int32_t position) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    Place(Hash(name), position);
    ++count_;
  }

  template <typename NameOf>
  int32_t Find(std::string_view name, NameOf name_of) const {
    if (slots_.empty()) return -1;
    uint32_t hash = Hash(name);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.position < 0) return -1;
      if (slot.hash == hash && name_of(slot.position) == name) return slot.position;
    }
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    int32_t position = -1;
  };

  void Place(uint32_t hash, int32_t position) {
    size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].position >= 0) i = (i + 1) & mask;
    slots_[i] = Slot{hash, position};
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 8 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.position >= 0) Place(slot.hash, slot.position);
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace tilehaven::pb
