#pragma once
// The weapon selector: the digits 1 to 6 and the mouse wheel highlight a weapon, a left click
// equips it, and the selector hides 2 s after the last change; and the HUD texts that name the
// equipped weapon.

#include <cstdint>
#include <span>

#include "engine/ecs/world.hpp"
#include "src/bin/client/gameplay/weapon_state.hpp"

namespace client::gameplay::weapons {

// The selector closes this long after the last change of the selection.
inline constexpr float kSelectorHideSeconds = 2.0f;

// Marks the selector's root node.
struct WeaponSelectorRoot {};
// One column of the selector: its slot number.
struct WeaponSelectorCategory {
  std::uint8_t slot = 0;
};
// One entry of the selector.
struct WeaponSelectorItem {
  Weapon weapon = Weapon::Physgun;
};
// Marks the text naming the equipped weapon.
struct CurrentWeaponDisplay {};

// The selector slot (1..6) that holds `weapon`.
std::uint8_t weapon_slot(Weapon weapon);
// The weapons of `slot` in `Weapon` order; empty for a slot without weapons.
std::span<const Weapon> slot_weapons(std::uint8_t slot);
// "Utility", "Pistols", "SMGs", "Rifles", "Explosives", "Tools" for slots 1..6.
std::string_view slot_label(std::uint8_t slot);

void handle_weapon_input(engine::World& world);
void update_weapon_selector_items(engine::World& world);
void update_weapon_selector_visibility(engine::World& world);
void update_current_weapon_display(engine::World& world);

}  // namespace client::gameplay::weapons
