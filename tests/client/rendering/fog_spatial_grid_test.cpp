#include "src/bin/client/rendering/fog_spatial_grid.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace client::rendering::fog_machine {
namespace {

constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();

// The cells as a stable sort by (z, y, x) gives them: index lists in the order of the cells.
std::vector<std::vector<std::uint32_t>> expected_cells(const std::vector<FogCellKey>& keys) {
  std::vector<std::uint32_t> order(keys.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  auto rank = [&](std::uint32_t i) { return std::tuple(keys[i].z, keys[i].y, keys[i].x); };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return rank(a) < rank(b); });
  std::vector<std::vector<std::uint32_t>> cells;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || !(keys[order[i]] == keys[order[i - 1]])) cells.emplace_back();
    cells.back().push_back(order[i]);
  }
  return cells;
}

// A cloud a few cells wide with negative coordinates, clouds whose box of cells is too large to
// number in 64 bits (the ends of the i32 range on two axes), and one crowded cell; one grid for
// all of them, so each also starts from the storage of the one before.
TEST(FogSpatialGrid, CellsComeOutByZThenYThenXWithIndicesInTheOrderAdded) {
  std::vector<FogCellKey> cloud;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    auto next = [&](int span) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<std::int32_t>(seed >> 8) % span - span / 2;
    };
    cloud.push_back({next(40), next(8), next(40)});
  }
  std::vector<FogCellKey> ends_of_xy, ends_of_xz;
  for (std::int32_t a : {kMost, 0, kLeast, -1, 1, kLeast}) {
    for (std::int32_t b : {kLeast, 7, kMost, 7}) {
      ends_of_xy.push_back({a, b, b == 7 ? 3 : -2});
      ends_of_xz.push_back({a, b == 7 ? 1 : 0, b});
    }
  }
  const std::vector<FogCellKey> one_cell(20, FogCellKey{-3, 0, 5});
  const struct {
    std::string name;
    std::vector<FogCellKey> keys;
  } cases[] = {{"cloud", cloud},
               {"ends of x and y", ends_of_xy},
               {"ends of x and z", ends_of_xz},
               {"one cell", one_cell}};

  FogSpatialGrid grid;
  for (const auto& c : cases) {
    grid.clear();
    for (std::uint32_t i = 0; i < c.keys.size(); ++i) grid.add(i, c.keys[i]);
    grid.finish();
    const auto expected = expected_cells(c.keys);
    ASSERT_EQ(grid.cell_count(), expected.size()) << c.name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto cell = grid.cell(i);
      EXPECT_EQ(std::vector<std::uint32_t>(cell.begin(), cell.end()), expected[i])
          << c.name << ", cell " << i;
    }
  }
}

}  // namespace
}  // namespace client::rendering::fog_machine
