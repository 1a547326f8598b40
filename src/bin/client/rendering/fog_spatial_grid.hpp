#pragma once
// A uniform grid that sorts particle indices into cells, rebuilt every frame by a radix sort of
// the cell coordinates: the work walks small arrays in order instead of probing a hash table at
// random, and clearing keeps every buffer, so once it has seen the largest cloud a frame costs no
// allocation. Cells come out ordered by their coordinates (z, then y, then x); within a cell,
// indices keep the order they were added in.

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
  // Room for `entries` indices without growing.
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
  // A cell's coordinates, sign bit flipped so they order as unsigned numbers: z in `high`, y and
  // x in the upper and lower half of `low`. `finish` makes them offsets from the lowest cell and
  // packs them into `low` alone when the cloud's box of cells allows (z most significant).
  struct Entry {
    std::uint64_t low;
    std::uint32_t high;
    std::uint32_t index;
  };
  struct Cell {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
  };

  std::vector<Entry> entries_;
  std::vector<Entry> scratch_;
  std::vector<std::uint32_t> sorted_;
  std::vector<Cell> cells_;
};

}  // namespace client::rendering::fog_machine
