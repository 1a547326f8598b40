/*
 * Exercises a bounded window that drops its oldest values once full, including the edge cases of
 * an empty window and a capacity of zero.
 */
#include "engine/app/sample_window.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> contents(const engine::SampleWindow<int>& window) {
  return {window.begin(), window.end()};
}

TEST(SampleWindow, KeepsTheNewestValuesOldestFirst) {
  struct Case {
    std::size_t capacity;
    int pushed;  // 1, 2, ... pushed
    std::vector<int> kept;
  };
  const Case cases[] = {
      {3, 0, {}},        {3, 2, {1, 2}}, {3, 3, {1, 2, 3}}, {3, 4, {2, 3, 4}},
      {3, 7, {5, 6, 7}}, {1, 5, {5}},    {0, 5, {}},  // keeps nothing
  };
  for (const Case& c : cases) {
    engine::SampleWindow<int> window(c.capacity);
    for (int i = 1; i <= c.pushed; ++i) window.push_back(i);
    EXPECT_EQ(contents(window), c.kept) << c.capacity << " " << c.pushed;
    // back() is only asked for when something was kept, as an empty window has no last value.
    if (!c.kept.empty()) {
      EXPECT_EQ(window.back(), c.kept.back());
    }
  }
}

TEST(SampleWindow, ANewCapacityKeepsTheNewestThatFit) {
  engine::SampleWindow<int> window(4);
  for (int i = 1; i <= 6; ++i) window.push_back(i);  // 3 4 5 6, wrapped
  window.set_capacity(2);
  EXPECT_EQ(contents(window), (std::vector<int>{5, 6}));
  // Growing does not bring back the dropped 4. The window holds 5 and 6, takes 7 into the free
  // place, and loses 5 when 8 arrives.
  window.set_capacity(3);
  window.push_back(7);
  window.push_back(8);
  EXPECT_EQ(contents(window), (std::vector<int>{6, 7, 8}));
  window.clear();
  EXPECT_TRUE(window.empty());
}

}  // namespace
