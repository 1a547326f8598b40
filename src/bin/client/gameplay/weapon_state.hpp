#pragma once
// The equipped weapon and the tool gun's mode, shared by every weapon and by the spawn menu.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ecs/world.hpp"
#include "src/protocol/world_object_records.hpp"

namespace client::gameplay::weapons {

// The order is also the equipped weapon's order on the wire.
enum class Weapon : std::uint8_t { Physgun, Toolgun, Camera, Cigarette };

inline constexpr std::size_t kWeaponCount = 4;

// "Physics Gun", "Tool Gun", "Camera", "Cigarette".
std::string_view weapon_display_name(Weapon weapon);

enum class ToolgunMode : std::uint8_t { Spawner, Remover, Poster, Weld };

// The variant's name, as log lines print it.
std::string_view toolgun_mode_name(ToolgunMode mode);

struct WeaponState {
  Weapon current = Weapon::Physgun;
  std::optional<Weapon> pending;  // highlighted in the open selector, not yet equipped
  bool selector_open = false;
  float selector_opened_at = 0.0f;
  std::size_t slot_cycle_index = 0;
  ToolgunMode toolgun_mode = ToolgunMode::Spawner;
  std::optional<quarvel::protocol::WorldObjectId> weld_first;
  std::optional<quarvel::protocol::WorldObjectType> spawn_selection;
  std::string poster_url;
};

// The selection the HUD shows: the highlighted weapon while there is one, else the equipped one.
inline Weapon shown_weapon(const WeaponState& state) {
  return state.pending.value_or(state.current);
}

// Run condition: the physics gun is equipped (false without a `WeaponState`).
inline bool is_physgun_equipped(const engine::World& world) {
  const WeaponState* weapons = world.get_resource<WeaponState>();
  return weapons && weapons->current == Weapon::Physgun;
}

}  // namespace client::gameplay::weapons
