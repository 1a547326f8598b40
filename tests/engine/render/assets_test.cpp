/*
 * Checks that Assets tells an old handle from a new one in the same slot, and that an asset's
 * version rises with edits but not with reads.
 */
#include <gtest/gtest.h>

#include "engine/render/assets.hpp"

namespace {

using engine::render::Assets;
using engine::render::Handle;

TEST(Assets, StaleHandlesResolveToNothingAfterTheSlotIsReused) {
  Assets<int> assets;
  Handle<int> first = assets.add(1);
  ASSERT_TRUE(assets.remove(first));
  Handle<int> second = assets.add(2);
  // The same index shows the slot was reused, so the handles must differ in something else for the
  // lookups below to fail.
  EXPECT_EQ(second.index, first.index);
  EXPECT_EQ(assets.get(first), nullptr);
  EXPECT_FALSE(assets.remove(first));
  EXPECT_EQ(*assets.get(second), 2);
  EXPECT_EQ(assets.get(Handle<int>{}), nullptr);
  EXPECT_EQ(assets.size(), 1u);
}

TEST(Assets, VersionGrowsOnEveryEdit) {
  Assets<int> assets;
  Handle<int> handle = assets.add(1);
  std::uint64_t added = assets.version(handle);
  (void)assets.get(handle);
  EXPECT_EQ(assets.version(handle), added);
  *assets.get_mut(handle) = 5;
  // Mutable access through get_mut has to raise the version, as a later write through the pointer
  // cannot be noticed.
  EXPECT_GT(assets.version(handle), added);
  std::uint64_t edited = assets.version(handle);
  EXPECT_TRUE(assets.set(handle, 6));
  EXPECT_GT(assets.version(handle), edited);
}

}  // namespace
