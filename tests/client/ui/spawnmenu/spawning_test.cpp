// The lift of a spawned item off the surface the player aims at.

#include "src/bin/client/ui/spawnmenu/spawning.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "src/protocol/debug_format.hpp"

namespace client::ui::spawnmenu {
namespace {

// How far an item is lifted off the aimed surface: half its height.
TEST(SpawnOffset, HalfTheItemsHeightAndHalfAMetreWithoutUsableBounds) {
  using Type = quarvel::protocol::WorldObjectType;
  systems::ClientAssetManager manager;
  const auto listed = [&](std::uint32_t id, quarvel::protocol::Aabb bounds) {
    manager.asset_list[quarvel::protocol::AssetId{id}] = systems::ListedAsset{
        .collider = quarvel::protocol::ColliderData{quarvel::protocol::ColliderData::Aabb{bounds}}};
  };
  listed(1, {{-1, 0, -1}, {1, 2, 1}});
  listed(2, {{0, std::nanf(""), 0}, {1, 1, 1}});
  const auto custom = [](std::uint32_t id) {
    return Type{Type::Custom{quarvel::protocol::AssetId{id}}};
  };
  const struct {
    Type type;
    float offset;
  } cases[] = {
      {{Type::Fritzbox{}}, 0.1f},
      {{Type::DynamicBox{}}, 0.5f},
      {{Type::FogMachine{}}, 0.2f},
      {{Type::Poster{"u"}}, 0.375f},
      {custom(1), 1.0f},  // 2 m tall
      {custom(2), 0.5f},  // a NaN height
      {custom(3), 0.5f},  // no collider data
  };
  for (const auto& c : cases)
    EXPECT_EQ(spawn_offset(c.type, &manager), c.offset) << quarvel::protocol::debug_text(c.type);
}

}  // namespace
}  // namespace client::ui::spawnmenu
