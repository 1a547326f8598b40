#include "src/bin/client/rendering/fog_spatial_grid.hpp"

#include <algorithm>
#include <array>

namespace client::rendering::fog_machine {
namespace {

constexpr std::uint32_t kSignBit = 0x80000000u;

}  // namespace

void FogSpatialGrid::reserve(std::size_t entries) {
  entries_.reserve(entries);
  scratch_.reserve(entries);
  sorted_.reserve(entries);
  cells_.reserve(entries);
}

void FogSpatialGrid::clear() {
  entries_.clear();
  sorted_.clear();
  cells_.clear();
}

void FogSpatialGrid::add(std::uint32_t index, FogCellKey key) {
  entries_.push_back(Entry{
      {static_cast<std::uint32_t>(key.x) ^ kSignBit, static_cast<std::uint32_t>(key.y) ^ kSignBit,
       static_cast<std::uint32_t>(key.z) ^ kSignBit},
      index});
}

void FogSpatialGrid::finish() {
  // Least significant digit first: the bytes of x, then y, then z, as offsets from the lowest
  // cell; each pass is stable, so equal cells keep their indices in the order they were added.
  // A byte that every entry shares needs no pass: a cloud a few dozen cells wide differs in its
  // low byte only, and one pass per axis sorts it.
  std::uint32_t lowest[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (const Entry& entry : entries_) {
    for (int axis = 0; axis < 3; ++axis) lowest[axis] = std::min(lowest[axis], entry.key[axis]);
  }
  scratch_.resize(entries_.size());
  for (int axis = 0; axis < 3; ++axis) {
    for (int shift = 0; shift < 32; shift += 8) {
      auto digit = [&](const Entry& entry) {
        return ((entry.key[axis] - lowest[axis]) >> shift) & 0xFFu;
      };
      std::array<std::uint32_t, 256> counts{};
      for (const Entry& entry : entries_) ++counts[digit(entry)];
      if (counts[0] == entries_.size()) continue;  // every entry shares this byte
      std::uint32_t start = 0;
      for (std::uint32_t& count : counts) {
        const std::uint32_t here = count;
        count = start;
        start += here;
      }
      for (const Entry& entry : entries_) scratch_[counts[digit(entry)]++] = entry;
      entries_.swap(scratch_);
    }
  }
  sorted_.resize(entries_.size());
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    sorted_[i] = entries_[i].index;
    const bool same_cell = i > 0 && entries_[i].key[0] == entries_[i - 1].key[0] &&
                           entries_[i].key[1] == entries_[i - 1].key[1] &&
                           entries_[i].key[2] == entries_[i - 1].key[2];
    if (same_cell) {
      ++cells_.back().count;
    } else {
      cells_.push_back(Cell{i, 1});
    }
  }
}

}  // namespace client::rendering::fog_machine
