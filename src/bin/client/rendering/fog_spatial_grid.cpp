#include "src/bin/client/rendering/fog_spatial_grid.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace client::rendering::fog_machine {
namespace {

constexpr std::uint32_t kSignBit = 0x80000000u;

// The coordinate with its sign bit flipped, so coordinates order as unsigned numbers.
std::uint32_t unsigned_order(std::int32_t coordinate) {
  return static_cast<std::uint32_t>(coordinate) ^ kSignBit;
}

// One stable counting pass over the byte of `key` at `shift`.
template <class Entry, class Key>
void sort_by_byte(std::vector<Entry>& entries, std::vector<Entry>& scratch, Key key, int shift) {
  std::array<std::uint32_t, 256> counts{};
  for (const auto& entry : entries) ++counts[(key(entry) >> shift) & 0xFFu];
  std::uint32_t start = 0;
  for (std::uint32_t& count : counts) {
    const std::uint32_t here = count;
    count = start;
    start += here;
  }
  for (const auto& entry : entries) scratch[counts[(key(entry) >> shift) & 0xFFu]++] = entry;
  entries.swap(scratch);
}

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
  entries_.push_back(Entry{std::uint64_t{unsigned_order(key.y)} << 32 | unsigned_order(key.x),
                           unsigned_order(key.z), index});
}

void FogSpatialGrid::finish() {
  // Offsets from the lowest cell, packed so that the order of the packed numbers is the order of
  // the cells; then least significant byte first, stable passes over the bytes that the numbers
  // use, so equal cells keep their indices in the order they were added. A cloud a few dozen
  // cells wide packs into two bytes: two passes sort it.
  std::uint32_t lowest[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  std::uint32_t highest[3] = {0, 0, 0};
  auto coordinates = [](const Entry& entry) {
    return std::array<std::uint32_t, 3>{static_cast<std::uint32_t>(entry.low),
                                        static_cast<std::uint32_t>(entry.low >> 32), entry.high};
  };
  for (const Entry& entry : entries_) {
    const auto at = coordinates(entry);
    for (int axis = 0; axis < 3; ++axis) {
      lowest[axis] = std::min(lowest[axis], at[axis]);
      highest[axis] = std::max(highest[axis], at[axis]);
    }
  }
  const std::uint64_t width = std::uint64_t{highest[0] - lowest[0]} + 1;
  const std::uint64_t depth = std::uint64_t{highest[1] - lowest[1]} + 1;
  const std::uint64_t length = std::uint64_t{highest[2] - lowest[2]} + 1;
  constexpr std::uint64_t kMost = ~std::uint64_t{0};
  const bool packs = width <= kMost / depth && width * depth <= kMost / length;
  std::uint64_t most_low = 0;
  std::uint32_t most_high = 0;
  for (Entry& entry : entries_) {
    const auto at = coordinates(entry);
    const std::uint64_t x = at[0] - lowest[0], y = at[1] - lowest[1];
    const std::uint32_t z = at[2] - lowest[2];
    if (packs) {
      entry.low = (z * depth + y) * width + x;
      entry.high = 0;
    } else {
      entry.low = y << 32 | x;
      entry.high = z;
    }
    most_low = std::max(most_low, entry.low);
    most_high = std::max(most_high, entry.high);
  }
  scratch_.resize(entries_.size());
  const int low_bits = std::bit_width(most_low), high_bits = std::bit_width(most_high);
  for (int shift = 0; shift < low_bits; shift += 8)
    sort_by_byte(
        entries_, scratch_, [](const Entry& entry) { return entry.low; }, shift);
  for (int shift = 0; shift < high_bits; shift += 8)
    sort_by_byte(
        entries_, scratch_, [](const Entry& entry) { return entry.high; }, shift);

  sorted_.resize(entries_.size());
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    sorted_[i] = entries_[i].index;
    const bool same_cell =
        i > 0 && entries_[i].low == entries_[i - 1].low && entries_[i].high == entries_[i - 1].high;
    if (same_cell) {
      ++cells_.back().count;
    } else {
      cells_.push_back(Cell{i, 1});
    }
  }
}

}  // namespace client::rendering::fog_machine
