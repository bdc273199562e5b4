// RecyclingScrollView: a scroll view over a list of items that makes only as many cell objects
// as fit its viewport and fills them again as the position moves.
//
// Items sit `cellInterval` apart along the viewport (as a fraction of its length); the item at
// the scroller's position sits at `scrollOffset`. UpdatePosition(position) lays the cells out:
// every item whose place (item - position) * cellInterval + scrollOffset lies within 0 to 1 gets
// a cell, the same cell as long as it stays in view (a cell is filled, UpdateContent, only when
// it takes another item), and is told its place (UpdatePosition); unused cells are deactivated.
// Refresh fills the visible cells again. Cells come from CreateCell, lazily, at most
// 1 / cellInterval + 1 of them, as children of the view's object.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/scene_object.h"

namespace tilehaven {

template <class Item, class Cell>
class RecyclingScrollView;

template <class Item>
class RecyclingScrollCell : public Component {
 public:
  virtual void UpdateContent(const Item& item) = 0;
  virtual void UpdatePosition(float position) = 0;
  int index() const { return index_; }

 private:
  template <class, class>
  friend class RecyclingScrollView;
  int index_ = -1;
};

template <class Item, class Cell>
class RecyclingScrollView : public Component {
 public:
  float cellInterval = 0.2f;
  float scrollOffset = 0.5f;

  const std::vector<Item>& items() const { return items_; }
  // The cells made so far, visible or not.
  std::size_t cellCount() const { return cells_.size(); }
  float currentPosition() const { return position_; }

 protected:
  // Makes one cell, a child of the view; none stops the layout from making more.
  virtual Cell* CreateCell() = 0;

  void UpdateContents(std::vector<Item> items) {
    items_ = std::move(items);
    Refresh();
  }
  void Refresh() {
    for (auto& cell : cells_) {
      if (Cell* live = cell.get()) live->index_ = -1;
    }
    UpdatePosition(position_);
  }
  void UpdatePosition(float position) {
    position_ = position;
    if (cellInterval <= 0) return;
    int first = static_cast<int>(std::ceil(position - scrollOffset / cellInterval - 1e-4f));
    int last = static_cast<int>(std::floor(position + (1 - scrollOffset) / cellInterval + 1e-4f));
    auto slots = static_cast<int>(std::floor(1 / cellInterval)) + 1;
    std::vector<bool> used(cells_.size(), false);
    for (int index = std::max(first, 0); index <= last && index < static_cast<int>(items_.size()); ++index) {
      int slot = index % slots;
      while (static_cast<int>(cells_.size()) <= slot) {
        Cell* made = CreateCell();
        if (made == nullptr) return;
        cells_.push_back(made->template handle<Cell>());
        used.push_back(false);
      }
      Cell* cell = cells_[slot].get();
      if (cell == nullptr) continue;
      used[slot] = true;
      if (!cell->sceneObject().activeSelf()) cell->sceneObject().SetActive(true);
      if (cell->index_ != index) {
        cell->index_ = index;
        cell->UpdateContent(items_[static_cast<std::size_t>(index)]);
      }
      cell->UpdatePosition((static_cast<float>(index) - position) * cellInterval + scrollOffset);
    }
    for (std::size_t slot = 0; slot < cells_.size(); ++slot) {
      Cell* cell = cells_[slot].get();
      if (used[slot] || cell == nullptr) continue;
      cell->index_ = -1;
      cell->sceneObject().SetActive(false);
    }
  }

 private:
  std::vector<Item> items_;
  std::vector<Handle<Cell>> cells_;
  float position_ = 0;
};

}  // namespace tilehaven
