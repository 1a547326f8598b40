#pragma once
// The Props tab: a 108 px button per catalogue item in a wrapping grid, each showing the item's
// colour until its preview image is drawn, and the tooltip that names the hovered item.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/ecs/world.hpp"
#include "engine/ui/font.hpp"
#include "src/bin/client/ui/spawnmenu/catalogue.hpp"

namespace client::ui::spawnmenu {

// An item's button and the square inside it: the item's catalogue index, and for the square the
// look whose preview it shows.
struct SpawnItemButton {
  std::size_t index = 0;
};
struct SpawnItemIcon {
  std::size_t index = 0;
  std::uint64_t look = 0;
};

// Resource: what the grid's buttons were built from.
struct SpawnItemsGridState {
  std::optional<std::uint64_t> built_for;  // the catalogue's fingerprint
  std::size_t shown_tab = 0;               // the tab last switched to
};

// Spawns the item's button (and its square) as the grid's last child.
void spawn_item_button(engine::Commands& commands, engine::Entity grid, std::size_t index,
                       const SpawnItem& item);

// Builds the grid when it is empty, and again whenever the server's list changes while the menu
// is open on Props.
void populate_initial_spawn_items(engine::World& world);
// Shows the grid or the tools area for the selected tab; back on Props the grid is rebuilt.
void update_spawn_items_grid(engine::World& world);
// Gives each square its item's preview image once there is one.
void update_spawn_item_icons(engine::World& world);
// Names the hovered item beside the pointer.
void update_spawn_item_tooltip(engine::World& world);

}  // namespace client::ui::spawnmenu
