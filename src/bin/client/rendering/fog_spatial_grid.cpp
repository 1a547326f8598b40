#include "src/bin/client/rendering/fog_spatial_grid.hpp"

#include <algorithm>
#include <bit>

namespace client::rendering::fog_machine {
namespace {

// Neighbouring cells differ in their low bits only; the finaliser of MurmurHash3 spreads them
// over the whole word so linear probing stays short.
std::size_t hash_of(FogCellKey key) {
  std::uint32_t h = static_cast<std::uint32_t>(key.x) * 0x9E3779B1u +
                    static_cast<std::uint32_t>(key.y) * 0x85EBCA77u +
                    static_cast<std::uint32_t>(key.z) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

}  // namespace

void FogSpatialGrid::reserve(std::size_t entries) {
  cells_.reserve(entries);
  entries_.reserve(entries);
  sorted_.reserve(entries);
  // At most half full, so probes stay short.
  if (slots_.size() < entries * 2) grow_table(entries * 2);
}

void FogSpatialGrid::clear() {
  cells_.clear();
  entries_.clear();
  sorted_.clear();
  if (++stamp_ == 0) {
    // After four billion clears: start the stamps over so no old slot looks used.
    for (Slot& slot : slots_) slot.stamp = 0;
    stamp_ = 1;
  }
}

void FogSpatialGrid::grow_table(std::size_t slots) {
  slots_.assign(std::bit_ceil(std::max<std::size_t>(slots, 64)), Slot{});
  stamp_ = 1;
  // Cells already added this frame find their slots again.
  for (std::uint32_t i = 0; i < cells_.size(); ++i) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash_of(cells_[i].key) & mask;
    while (slots_[at].stamp == stamp_) at = (at + 1) & mask;
    slots_[at] = Slot{cells_[i].key, stamp_, i};
  }
}

std::uint32_t FogSpatialGrid::find_or_insert(FogCellKey key) {
  if ((cells_.size() + 1) * 2 > slots_.size()) grow_table((cells_.size() + 1) * 4);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash_of(key) & mask;
  while (slots_[at].stamp == stamp_) {
    if (slots_[at].key == key) return slots_[at].cell;
    at = (at + 1) & mask;
  }
  const auto cell = static_cast<std::uint32_t>(cells_.size());
  slots_[at] = Slot{key, stamp_, cell};
  cells_.push_back(Cell{key, 0, 0});
  return cell;
}

void FogSpatialGrid::add(std::uint32_t index, FogCellKey key) {
  const std::uint32_t cell = find_or_insert(key);
  ++cells_[cell].count;
  entries_.push_back(Entry{index, cell});
}

void FogSpatialGrid::finish() {
  std::uint32_t start = 0;
  for (Cell& cell : cells_) {
    cell.start = start;
    start += cell.count;
    cell.count = 0;  // counts again as the cell fills
  }
  sorted_.resize(entries_.size());
  for (const Entry& entry : entries_) {
    Cell& cell = cells_[entry.cell];
    sorted_[cell.start + cell.count++] = entry.index;
  }
}

}  // namespace client::rendering::fog_machine
