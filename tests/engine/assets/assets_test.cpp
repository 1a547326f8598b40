#include "engine/assets/assets.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using engine::assets::AssetId;
using engine::assets::Assets;
using engine::assets::Handle;

TEST(Assets, AnAssetGoesWithItsLastStrongHandleAndStaleIdsResolveToNothing) {
  Assets<int> assets;
  Handle<int> first = assets.add(1);
  Handle<int> copy = first;
  const AssetId<int> id = first;
  first = {};
  EXPECT_TRUE(assets.free_unused().empty()) << "a copy still holds it";
  EXPECT_EQ(*assets.get(id), 1);

  // The last handle may go on another thread; the collection frees it on its next pass.
  std::thread([handle = std::move(copy)] {}).join();
  EXPECT_EQ(*assets.get(id), 1);
  EXPECT_EQ(assets.free_unused().size(), 1u);
  EXPECT_EQ(assets.get(id), nullptr);
  EXPECT_EQ(assets.size(), 0u);

  // The slot is reused under a new generation: the old id still names nothing.
  Handle<int> second = assets.add(2);
  EXPECT_EQ(second.id().index, id.index);
  EXPECT_EQ(assets.get(id), nullptr);
  EXPECT_FALSE(assets.remove(id));
  EXPECT_EQ(*assets.get(second), 2);
  EXPECT_EQ(assets.get(Handle<int>{}), nullptr);
}

TEST(Assets, RemovingByHandLeavesHandlesThatNameNothing) {
  Assets<int> assets;
  Handle<int> handle = assets.add(1);
  EXPECT_TRUE(assets.remove(handle));
  EXPECT_EQ(assets.get(handle), nullptr);
  Handle<int> next = assets.add(2);
  handle = {};  // its late drop must not free the asset now in its slot
  assets.free_unused();
  EXPECT_EQ(*assets.get(next), 2);
}

TEST(Assets, VersionGrowsOnEveryEdit) {
  Assets<int> assets;
  Handle<int> handle = assets.add(1);
  std::uint64_t added = assets.version(handle);
  (void)assets.get(handle);
  EXPECT_EQ(assets.version(handle), added);
  *assets.get_mut(handle) = 5;
  EXPECT_GT(assets.version(handle), added);
  std::uint64_t edited = assets.version(handle);
  EXPECT_TRUE(assets.set(handle, 6));
  EXPECT_GT(assets.version(handle), edited);
}

}  // namespace
