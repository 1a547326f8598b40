#pragma once
// The spawn menu's state record and the run condition other parts gate their input on.

#include <cstddef>
#include <optional>
#include <utility>

#include "engine/ecs/world.hpp"

namespace client::ui::spawnmenu {

// Resource; the default is closed, nothing hovered, no context menu, the first tab.
struct SpawnMenuState {
  bool is_open = false;
  std::optional<std::size_t> hovered_item;  // catalogue index under the pointer
  // The item whose context menu is open and where it opened, in logical pixels.
  std::optional<std::pair<std::size_t, std::pair<float, float>>> context_menu;
  std::size_t selected_category = 0;  // 0 props, 1 tools
};

// Run condition: the spawn menu is open.
inline bool spawn_menu_open(const engine::World& world) {
  const SpawnMenuState* menu = world.get_resource<SpawnMenuState>();
  return menu && menu->is_open;
}

}  // namespace client::ui::spawnmenu
