// A line the filter leaves out allocates nothing, the program's very first one included: frames
// that must not allocate may check a line (a slow system's note) before anything was logged.

#include <gtest/gtest.h>

#include "engine/log/log.hpp"
#include "tests/support/allocation_counter/allocation_counter.hpp"

namespace {

TEST(LogAllocations, NoneForTheFirstLineBelowTheFilter) {
  test::start_counting_allocations();
  engine::log::debug("engine::app", "System {} took {} ms", "walk", 9);
  EXPECT_EQ(test::stop_counting_allocations(), 0);
}

}  // namespace
