#pragma once
// A uniform hash grid that sorts particle indices into cells, rebuilt every frame: clearing it
// keeps every buffer, so once it has seen the largest cloud a frame costs no allocation. Cells
// come out in the order their first particle was added; within a cell, indices keep the order
// they were added in.

#include <cstdint>
#include <span>
#include <vector>

namespace client::rendering::fog_machine {

struct FogCellKey {
  std::int32_t x = 0, y = 0, z = 0;
  friend bool operator==(const FogCellKey&, const FogCellKey&) = default;
};

class FogSpatialGrid {
 public:
  // Room for `entries` indices in as many cells without growing.
  void reserve(std::size_t entries);
  // Empties every cell; the storage stays.
  void clear();
  // Puts `index` into the cell `key`; `finish` makes the cells readable.
  void add(std::uint32_t index, FogCellKey key);
  void finish();

  std::size_t cell_count() const { return cells_.size(); }
  // The indices in the cell, in the order they were added (after `finish`).
  std::span<const std::uint32_t> cell(std::size_t i) const {
    return {sorted_.data() + cells_[i].start, cells_[i].count};
  }

 private:
  struct Cell {
    FogCellKey key;
    std::uint32_t count = 0;
    std::uint32_t start = 0;
  };
  struct Slot {
    FogCellKey key;
    std::uint32_t stamp = 0;  // the slot is in use while it equals stamp_
    std::uint32_t cell = 0;
  };
  struct Entry {
    std::uint32_t index;
    std::uint32_t cell;
  };
  std::uint32_t find_or_insert(FogCellKey key);
  void grow_table(std::size_t slots);

  std::vector<Slot> slots_;  // open addressing, a power of two long
  std::uint32_t stamp_ = 1;
  std::vector<Cell> cells_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> sorted_;
};

}  // namespace client::rendering::fog_machine
